// The stage controller on its own, with no view model around it: each of its
// published values notifies only when it changes, and only through its own
// signal; a tune asks the other areas (the walls, the chrome, the library)
// for exactly the changes it needs, in order, through its request signals.
//
// The library, the walls and the catalog are plain values the test hands in.
// The discovery service has no tool, so a channel without programmes fails
// its fetch: no tune ever opens a pipeline.

#include "ControllerSignalCounts.h"
#include "NimbAppLogger.h"
#include "NimbTestMain.h"
#include "TVStageController.h"
#include "YouTubeDiscoveryService.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Change = std::function<void(TVStageController &)>;

// Builds a catalog channel with no streams, so its web page, when given, is the sole thing it can
// play. The id also goes into the name: "a" and "b" give two channels that differ, which the
// change tables below rely on.
WorldIPTVChannel worldChannel(const QString &id, const std::optional<QString> &webPage = std::nullopt)
{
    return WorldIPTVChannel::make(id, u"World "_s + id, {}, u"DE"_s, {u"general"_s}, std::nullopt, std::nullopt, {},
                                  std::nullopt, webPage, std::nullopt, false, std::nullopt, std::nullopt);
}

// A stage over a one-profile library with channels A and B (B has no
// programmes, so its tune fails its fetch), a single layout, an empty catalog
// unless a test gives one; every request it sends is logged as text.
struct Stage
{
    // The stage keeps a pointer to `discovery`, and the lambdas below capture `this`, so a Stage
    // has to stay where it was built for as long as its controller lives.
    Stage()
        : discovery(std::nullopt)
        , stage(&discovery, nullptr, nullptr, NimbAppLogger::shared(u"NimbTV"_s))
    {
        profile.id = QUuid::createUuid();
        // The order matters: A lands at index 0 and B at index 1, and the catalog twin test
        // reaches B by that index.
        for (const QString &name : {u"A"_s, u"B"_s}) {
            TVChannel channel = TVChannel::make({.id = QUuid::createUuid(), .name = name,
                                                 .sourceKind = TVChannelSourceKind::youtubeInterest,
                                                 .queryOrURL = name});
            profile.channels.append(channel);
        }
        stage.setLanguage(NimbLanguage::en);
        // The inputs are callbacks that read the fixture's members when called. A test can
        // therefore set `focusedSlot`, `profile` or `catalog` after construction and the next tune
        // sees the new value.
        TVStageController::Inputs in;
        in.activeProfile = [this] { return profile; };
        in.stageChannelID = [this] { return profile.activeChannelID; };
        in.watchedVideoIDs = [] { return QStringList(); };
        in.dislikedVideoIDs = [] { return QStringList(); };
        // Applies the change straight to the fixture's profile, so an edit the stage made to the
        // channel list would show up in the comparison at the end of the tune test.
        in.writeBackActiveProfile = [this](const std::function<void(TVProfile &)> &change) { change(profile); };
        // Slot 0 is the main stage; a number above it means a secondary tile has the focus.
        in.secondarySlotFocused = [this] { return focusedSlot > 0; };
        in.focusedSlotIndex = [this] { return focusedSlot; };
        in.multiviewLayout = [] { return MultiviewLayout::single; };
        // The spelled-out return type makes the lambda hand out a reference to the member. Without
        // it the lambda would return a copy of the catalog.
        in.worldCatalog = [this]() -> const std::optional<WorldIPTVCatalogSnapshot> & { return catalog; };
        in.settings = [this]() -> const TVComfortSettings & { return settings; };
        in.now = [] { return QDateTime::currentDateTimeUtc(); };
        stage.setInputs(std::move(in));

        using ST = TVStageController;
        // The toast's text is dropped and its error flag kept, so expected lists don't depend on
        // wording or language.
        QObject::connect(&stage, &ST::toastRequested, &stage, [this](const QString &, bool isError, bool) {
            requests << (isError ? u"error toast"_s : u"toast"_s);
        });
        // Besides logging, this plays the owner of the stage channel: it stores the id that the
        // `stageChannelID` input reads back. Without the assignment the stage would go on seeing
        // the previous channel after a tune.
        QObject::connect(&stage, &ST::stageChannelTuned, &stage, [this](const QUuid &id) {
            profile.activeChannelID = id;
            requests << u"stage on "_s + nameOf(id);
        });
        QObject::connect(&stage, &ST::worldAtlasHideRequested, &stage, [this] { requests << u"hide atlas"_s; });
        QObject::connect(&stage, &ST::guideHideRequested, &stage, [this] { requests << u"hide guide"_s; });
        QObject::connect(&stage, &ST::overlaysDismissRequested, &stage, [this] { requests << u"close overlays"_s; });
        // The flag separates the banner that waits for the picture from the one with a normal hide
        // timer; a failed tune asks for both, in that order.
        QObject::connect(&stage, &ST::bannerRequested, &stage, [this](bool keepUntilReady) {
            requests << (keepUntilReady ? u"banner until ready"_s : u"banner"_s);
        });
        // Logs the name instead of the random id, so B sent to slot 2 reads "B to tile 2" on every
        // run.
        QObject::connect(&stage, &ST::slotChannelRequested, &stage, [this](const QUuid &id, int slotIndex) {
            requests << u"%1 to tile %2"_s.arg(nameOf(id)).arg(slotIndex);
        });
        // A request without a page clears the tile's page and is logged too, since a tune is
        // expected to send it before anything else.
        QObject::connect(&stage, &ST::stageTileWebPageRequested, &stage, [this](const std::optional<QUrl> &page) {
            requests << (page ? u"tile page "_s + page->toString() : u"no tile page"_s);
        });
    }

    QUuid idOf(const QString &name) const
    {
        for (const TVChannel &channel : profile.channels)
            if (channel.name == name)
                return channel.id;
        return QUuid::createUuid(); // a channel the profile does not have
    }

    // An id outside the profile reads "?", so a request for a wrong channel fails the list
    // comparison with a readable text.
    QString nameOf(const QUuid &id) const
    {
        for (const TVChannel &channel : profile.channels)
            if (channel.id == id)
                return channel.name;
        return u"?"_s;
    }

    // Declared before `stage` because members are built in this order and destroyed in reverse:
    // the pointer handed to the controller is valid for the controller's whole life.
    YouTubeDiscoveryService discovery;
    TVStageController stage;
    TVProfile profile;
    int focusedSlot = 0;
    std::optional<WorldIPTVCatalogSnapshot> catalog;
    TVComfortSettings settings;
    // Grows in the order the signals arrive; comparing the whole list checks the order, the number
    // and the absence of extra requests at once.
    QStringList requests;
};

// The notifies of what the stage shows, derived from its stored values.
const QStringList kNowShowingNotifies{u"activeChannelIndexChanged"_s, u"activeChannelChanged"_s,
    u"activeProgramChanged"_s, u"activeChannelNameChanged"_s, u"activeChannelNumberTextChanged"_s,
    u"activeProgramTitleChanged"_s, u"activeProgramCreatorChanged"_s, u"currentBroadcastDisplayNameChanged"_s,
    u"liveBroadcastTitleChanged"_s, u"isActiveProgramFavoriteChanged"_s, u"isActiveWorldChannelPinnedChanged"_s};

} // namespace

// Both tests build a fresh Stage for each row, so no row sees values left by another. The class is
// defined in a .cpp with Q_OBJECT, which is why the generated moc file is included at the end.
class TestStageController : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives two setter calls with different values. The first value must also differ from
    // what a fresh stage holds, otherwise the first call would rightly notify nothing and the row
    // would fail.
    void publishedValuesNotifyOnlyOnChange_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Change>("other");
        QTest::addColumn<QString>("notify");
        // These values are made once and captured by copy, so repeated calls pass equal data. A
        // chapter built inside the lambda would get a new id each time and count as a change.
        const TVChapter chapter{QUuid::createUuid(), u"Intro"_s, 0, 10};
        const TVSubtitleTrackInfo track{u"en"_s, u"en"_s, u"English"_s, u"https://127.0.0.1:9/en.vtt"_s, false};
        const TVSubtitleCue cue{1, 0, 1, u"Hello"_s};
        const SponsorSegment segment{u"s1"_s, u"sponsor"_s, 5, 10};
        // The signal name is derived from the row name: "isTuning" expects "isTuningChanged". A
        // new row must therefore be named exactly like the property it sets.
        const auto row = [](const char *name, Change change, Change other) {
            QTest::newRow(name) << change << other << QString::fromLatin1(name) + u"Changed"_s;
        };
        row("isTuning", [](auto &s) { s.setIsTuning(true); }, [](auto &s) { s.setIsTuning(false); });
        row("activeWorldChannel", [](auto &s) { s.setActiveWorldChannel(worldChannel(u"a"_s)); },
            [](auto &s) { s.setActiveWorldChannel(worldChannel(u"b"_s)); });
        row("activeWorldStreamIndex", [](auto &s) { s.setActiveWorldStreamIndex(2); },
            [](auto &s) { s.setActiveWorldStreamIndex(0); });
        row("lastWorldChannel", [](auto &s) { s.setLastWorldChannel(worldChannel(u"a"_s)); },
            [](auto &s) { s.setLastWorldChannel(std::nullopt); });
        row("activeWebBroadcastURL", [](auto &s) { s.setActiveWebBroadcastURL(QUrl(u"https://a.example/"_s)); },
            [](auto &s) { s.setActiveWebBroadcastURL(QUrl(u"https://b.example/"_s)); });
        row("activeWebBroadcastTitle", [](auto &s) { s.setActiveWebBroadcastTitle(u"A"_s); },
            [](auto &s) { s.setActiveWebBroadcastTitle(std::nullopt); });
        row("activeChapters", [=](auto &s) { s.setActiveChapters({chapter}); }, [](auto &s) { s.setActiveChapters({}); });
        row("currentChapter", [=](auto &s) { s.setCurrentChapter(chapter); },
            [](auto &s) { s.setCurrentChapter(std::nullopt); });
        row("availableSubtitles", [=](auto &s) { s.setAvailableSubtitles({track}); },
            [](auto &s) { s.setAvailableSubtitles({}); });
        // Here the second value is another language instead of none; any value that differs from
        // the first serves the test.
        row("primarySubtitleID", [](auto &s) { s.setPrimarySubtitleID(u"en"_s); },
            [](auto &s) { s.setPrimarySubtitleID(u"tr"_s); });
        row("secondarySubtitleID", [](auto &s) { s.setSecondarySubtitleID(u"en"_s); },
            [](auto &s) { s.setSecondarySubtitleID(std::nullopt); });
        row("primarySubtitleCues", [=](auto &s) { s.setPrimarySubtitleCues({cue}); },
            [](auto &s) { s.setPrimarySubtitleCues({}); });
        row("secondarySubtitleCues", [=](auto &s) { s.setSecondarySubtitleCues({cue}); },
            [](auto &s) { s.setSecondarySubtitleCues({}); });
        row("activePrimaryCue", [=](auto &s) { s.setActivePrimaryCue(cue); },
            [](auto &s) { s.setActivePrimaryCue(std::nullopt); });
        row("activeSecondaryCue", [=](auto &s) { s.setActiveSecondaryCue(cue); },
            [](auto &s) { s.setActiveSecondaryCue(std::nullopt); });
        row("sponsorSegments", [=](auto &s) { s.setSponsorSegments({segment}); },
            [](auto &s) { s.setSponsorSegments({}); });
    }

    // The counts run on and are never reset. Setting the first value twice gives "x1"; setting the
    // second twice adds one more, so "x2" is the total after four calls. Comparing the whole list
    // also catches a notify from an unrelated property.
    void publishedValuesNotifyOnlyOnChange()
    {
        QFETCH(Change, change);
        QFETCH(Change, other);
        QFETCH(QString, notify);
        Stage f;
        // What the stage shows follows the stored values (its own table below).
        ControllerSignalCounts counts(f.stage, kNowShowingNotifies);
        change(f.stage);
        change(f.stage); // the same value again: nothing
        QCOMPARE(counts.fired(), QStringList{notify + u" x1"_s});
        other(f.stage);
        other(f.stage);
        QCOMPARE(counts.fired(), QStringList{notify + u" x2"_s});
        // Storing a value must not by itself ask another area for anything; requests belong to
        // tuning.
        QVERIFY(f.requests.isEmpty());
    }

    // A row names the channel, where the focus is and which slot was asked for, then lists the
    // requests in order. `webPage` is what the stage should be showing at the end, empty when it
    // shows no page.
    void tuneAsksTheOtherAreas_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("focusedSlot");
        QTest::addColumn<std::optional<int>>("targetSlot");
        QTest::addColumn<bool>("webPlayerTwin");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("webPage");
        // The fetch of B's programmes fails (no tool): an error toast, then the
        // banner gets its normal hide timer.
        const QStringList failedTune{u"no tile page"_s, u"hide atlas"_s, u"stage on B"_s, u"hide guide"_s,
                                     u"banner until ready"_s, u"error toast"_s, u"banner"_s};
        QTest::newRow("profile channel") << u"B"_s << 0 << std::optional<int>() << false << failedTune << QString();
        // With no slot asked for, the focus decides: tile 2 gets the channel, and the stage sends
        // that one request without touching its own overlays, channel or banner.
        QTest::newRow("focused tile takes a plain tune")
            << u"B"_s << 2 << std::optional<int>() << false << QStringList{u"B to tile 2"_s} << QString();
        // An explicit slot 0 outranks the focused tile, so the requests equal those of a tune with
        // the focus on the stage.
        QTest::newRow("slot 0 keeps it on the stage")
            << u"B"_s << 2 << std::optional<int>(0) << false << failedTune << QString();
        // `idOf` makes up an id for Z, and the tune must leave without a single request, not even
        // the one that clears the tile page.
        QTest::newRow("unknown channel") << u"Z"_s << 0 << std::optional<int>() << false << QStringList() << QString();
        // The page replaces the programme fetch, so the list stops after the guide is hidden: no
        // banner and no error toast, unlike the plain tune of B.
        QTest::newRow("catalog twin in its web player")
            << u"B"_s << 0 << std::optional<int>() << true
            << QStringList{u"no tile page"_s, u"hide atlas"_s, u"stage on B"_s, u"hide guide"_s}
            << u"https://tv.example/live"_s;
    }

    void tuneAsksTheOtherAreas()
    {
        QFETCH(QString, channel);
        QFETCH(int, focusedSlot);
        QFETCH(std::optional<int>, targetSlot);
        QFETCH(bool, webPlayerTwin);
        QFETCH(QStringList, expected);
        QFETCH(QString, webPage);
        Stage f;
        f.focusedSlot = focusedSlot;
        if (webPlayerTwin) {
            // The shared id "w1" ties B to the catalog channel; their names differ. Both sides
            // must be in place before the tune, which looks the twin up.
            f.profile.channels[1].epgChannelID = u"w1"_s;
            WorldIPTVCatalogSnapshot snapshot;
            snapshot.channels = {worldChannel(u"w1"_s, u"https://tv.example/live"_s)};
            f.catalog = snapshot;
        }
        // Holds the profile by value, so later writes to `f.profile` don't reach it. The tune may
        // move the active channel id, which is why the channel lists are compared and not the
        // whole profiles.
        const QList<TVProfile> before{f.profile};

        f.stage.tuneChannel(f.idOf(channel), std::nullopt, false, targetSlot);
        // Keeps processing events until the list matches or the wait times out, so requests sent
        // after `tuneChannel` has returned still count.
        QTRY_COMPARE(f.requests, expected);
        QCOMPARE(f.stage.activeWebBroadcastURLQml(), QUrl(webPage));
        // However the tune ended, in a failed fetch, a web page, a handover to a tile or an
        // unknown channel, the stage must not stay marked as tuning.
        QVERIFY(!f.stage.isTuning());
        // A tune moves the stage, never the profile's channels.
        QCOMPARE(f.profile.channels, before.first().channels);
    }
};

NIMB_TEST_GUILESS_MAIN(TestStageController)
#include "tst_stage_controller.moc"
