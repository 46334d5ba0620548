// Programme overlays on the view model: preferred subtitle tracks, cue downloads
// and their races, the cue shown at a playback time, SponsorBlock segments.
// Cues and segments come from a loopback server.

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVServicesController.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QTest>

using namespace Qt::StringLiterals;
using Server = NimbLoopbackHttpServer;

namespace {

// Builds a WebVTT file with two cues, 1 to 3 s and 5 to 6 s. The tests rely on the gaps before,
// between and after them, on the count of 2, and on the second text being the first plus " again".
QByteArray vtt(const QString &text)
{
    return ("WEBVTT\n\n00:00:01.000 --> 00:00:03.000\n" + text + "\n\n00:00:05.000 --> 00:00:06.000\n" + text
            + " again\n")
        .toUtf8();
}

// The delay is counted at the server, so a request sent first can be answered last. The race tests
// depend on that: a delay of 800 against 0 reverses the order of the answers.
Server::Response slowly(const QByteArray &body, int delayMs)
{
    Server::Response response = Server::Response::ok(body, "text/vtt");
    response.delayMs = delayMs;
    return response;
}

TVSubtitleTrackInfo track(const QString &id, const QString &language, const QUrl &url)
{
    return TVSubtitleTrackInfo{id, language, language, url.toString(), false};
}

// Gives an empty string while no cues are loaded, so a polling comparison can start before the
// download ends. Calling first() on an empty list would stop the test instead.
QString firstCueText(const QList<TVSubtitleCue> &cues)
{
    return cues.isEmpty() ? QString() : cues.first().text;
}

// Puts the programme into the primary slot so the stage knows what is on. Nothing here creates the
// media file; the tests that call this need the slot's programme, not a picture. The stream and
// the programme argument must carry the same id.
void loadIntoPrimary(ops::Fixture &fx, const TVProgram &program)
{
    ResolvedBroadcastStream stream;
    stream.programID = program.id;
    stream.streamURL = QUrl::fromLocalFile(fx.dir.filePath(u"missing.mp4"_s));
    fx.vm->stage()->primarySlot()->load(stream, std::nullopt, program, std::nullopt, fx.vm->currentAudioDSPConfig(), true, 0.5f);
}

} // namespace

// Each test builds its own fixture, so no selection, cue or setting carries over to the next one.
// Work that needs the network is polled for with a timeout. Where the expected result is that
// nothing happens, the test waits a fixed time first, because an early look would pass even if the
// answer were still on its way.
class TestViewModelOverlays : public QObject
{
    Q_OBJECT

private slots:
    void preferredTracks_data();
    void preferredTracks();
    void emptyTrackListKeepsSelection();
    void switchingLineOffOrUnknownTrackFetchesNothing();
    void cuesShowAtTheRightTime();
    void laterSelectionWins();
    void cuesOfThePreviousProgrammeAreDropped();
    void sponsorSegmentsOnlyWhenAllowed_data();
    void sponsorSegmentsOnlyWhenAllowed();
    void sponsorSegmentsOfThePreviousProgrammeAreDropped();
    void clearResetsEverything();
};

void TestViewModelOverlays::preferredTracks_data()
{
    QTest::addColumn<QStringList>("languages"); // one track per language, id "t<n>"
    QTest::addColumn<QString>("preferredPrimary");
    QTest::addColumn<QString>("preferredSecondary");
    QTest::addColumn<bool>("dual");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary"); // empty = none

    // Track ids follow the position in the list: "en" is t0 and "tr" is t1. The primary line wants
    // "tr" and gets t1, the secondary wants "en" and gets t0.
    QTest::newRow("both preferred, dual") << QStringList{u"en"_s, u"tr"_s} << u"tr"_s << u"en"_s << true << u"t1"_s << u"t0"_s;
    // No track is in "de", so the primary line takes the first one, t0. That is also the sole "en"
    // track, and one track may not fill both lines, so the secondary stays empty although its
    // language is present.
    QTest::newRow("primary falls back to the first") << QStringList{u"en"_s, u"tr"_s} << u"de"_s << u"en"_s << true
                                                     << u"t0"_s << QString();
    // The secondary language could be met by t0, but with dual subtitles off the second line is
    // left unset.
    QTest::newRow("dual off: primary only") << QStringList{u"en"_s, u"tr"_s} << u"tr"_s << u"en"_s << false << u"t1"_s
                                            << QString();
    // Both lines want "en". The primary takes t0, and the secondary must pass over that id and go
    // on to t1, so the search cannot simply stop at the first track of the right language.
    QTest::newRow("same language twice") << QStringList{u"en"_s, u"en"_s} << u"en"_s << u"en"_s << true << u"t0"_s << u"t1"_s;
}

void TestViewModelOverlays::preferredTracks()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, preferredPrimary);
    QFETCH(QString, preferredSecondary);
    QFETCH(bool, dual);
    QFETCH(QString, primary);
    QFETCH(QString, secondary);

    ops::Fixture fx(ops::library({}));
    // settings is a local copy; the changes count once setSettings hands it back. That has to
    // happen before loadPreferredSubtitles, which chooses by these values.
    TVComfortSettings settings = fx.vm->services()->settings();
    settings.preferredPrimarySubLang = preferredPrimary;
    settings.preferredSecondarySubLang = preferredSecondary;
    settings.dualSubtitlesEnabled = dual;
    fx.vm->services()->setSettings(settings);

    QList<TVSubtitleTrackInfo> tracks;
    // This test starts no server for these addresses. It looks at the chosen ids, which do not
    // depend on whether the cues can be downloaded.
    for (int i = 0; i < languages.size(); ++i)
        tracks << track(u"t%1"_s.arg(i), languages.at(i), QUrl(u"http://127.0.0.1:9/t%1.vtt"_s.arg(i)));
    fx.vm->stage()->setAvailableSubtitles(tracks);
    fx.vm->stage()->loadPreferredSubtitles(tracks);

    // Compared without polling: both ids must be set by the time loadPreferredSubtitles returns,
    // ahead of any cues.
    QCOMPARE(fx.vm->stage()->primarySubtitleID(), std::optional<QString>(primary));
    QCOMPARE(fx.vm->stage()->secondarySubtitleID(),
             secondary.isEmpty() ? std::optional<QString>() : std::optional<QString>(secondary));
}

// An empty list means there is nothing to choose from, which is not the same as choosing "off".
// The id "kept" matches no track, so it can survive only if the call leaves the selection alone.
void TestViewModelOverlays::emptyTrackListKeepsSelection()
{
    ops::Fixture fx(ops::library({}));
    fx.vm->stage()->setPrimarySubtitleID(u"kept"_s);
    fx.vm->stage()->loadPreferredSubtitles({});
    QCOMPARE(fx.vm->stage()->primarySubtitleID(), std::optional<QString>(u"kept"_s));
    QCOMPARE(fx.vm->stage()->secondarySubtitleID(), std::nullopt);
}

void TestViewModelOverlays::switchingLineOffOrUnknownTrackFetchesNothing()
{
    Server server;
    QVERIFY(server.listen());
    server.route(u"/en.vtt"_s, Server::Response::ok(vtt(u"hello"_s), "text/vtt"));
    ops::Fixture fx(ops::library({}));
    fx.vm->stage()->setAvailableSubtitles({track(u"en"_s, u"en"_s, server.url(u"/en.vtt"_s))});

    fx.vm->stage()->selectPrimarySubtitle(u"en"_s);
    // Waiting for both cues makes the next step meaningful: switching the line off then has
    // something to remove, and the one expected request has been made.
    QTRY_COMPARE_WITH_TIMEOUT(fx.vm->stage()->primarySubtitleCues().size(), 2, 10000);

    // Choosing no track clears the id and the cues within the call itself, so the two checks below
    // need no waiting.
    fx.vm->stage()->selectPrimarySubtitle(std::nullopt);
    QCOMPARE(fx.vm->stage()->primarySubtitleID(), std::nullopt);
    QVERIFY(fx.vm->stage()->primarySubtitleCues().isEmpty());

    // "fr" is not among the available tracks. The id is still stored as the selection, but there
    // is no address to fetch from, so the line stays without cues.
    fx.vm->stage()->selectSecondarySubtitle(u"fr"_s);
    QCOMPARE(fx.vm->stage()->secondarySubtitleID(), std::optional<QString>(u"fr"_s));
    // Gives a mistaken download time to show up before the checks that nothing came.
    QTest::qWait(200);
    QVERIFY(fx.vm->stage()->secondarySubtitleCues().isEmpty());
    // The single request is the one from the first selection. Switching the line off and choosing
    // an unknown id must not add to it.
    QCOMPARE(server.requestCount(u"/en.vtt"_s), 1);
}

void TestViewModelOverlays::cuesShowAtTheRightTime()
{
    Server server;
    QVERIFY(server.listen());
    server.route(u"/en.vtt"_s, Server::Response::ok(vtt(u"hello"_s), "text/vtt"));
    ops::Fixture fx(ops::library({}));
    TVComfortSettings settings = fx.vm->services()->settings();
    settings.subtitlesEnabled = true;
    fx.vm->services()->setSettings(settings);
    fx.vm->stage()->setAvailableSubtitles({track(u"en"_s, u"en"_s, server.url(u"/en.vtt"_s))});
    // With one track in the list the result does not hang on the preferred language: a match picks
    // it, and without a match the primary line falls back to the first track.
    fx.vm->stage()->loadPreferredSubtitles(fx.vm->stage()->availableSubtitles());
    QTRY_COMPARE_WITH_TIMEOUT(fx.vm->stage()->primarySubtitleCues().size(), 2, 10000);

    // The playback tick picks the cue of the moment.
    const auto tick = fx.vm->stage()->primarySlot()->onTimeTick;
    // The handler must already be in place on the slot. If it is not, the test ends here instead
    // of calling an empty one.
    QVERIFY(tick);
    // Calling the handler directly gives exact times without playing media. Against the cues at 1
    // to 3 s and 5 to 6 s, 0.5 falls before the first, 1.5 inside it, 4.0 in the gap and 5.5
    // inside the second.
    tick(0, 0.5);
    QCOMPARE(fx.vm->stage()->activePrimaryCue(), std::nullopt);
    tick(0, 1.5);
    QVERIFY(fx.vm->stage()->activePrimaryCue());
    QCOMPARE(fx.vm->stage()->activePrimaryCue()->text, u"hello"_s);
    // At 4.0 the first cue is over and the next has not begun. The old text must be taken away
    // here, not left standing until 5 s.
    tick(0, 4.0);
    QCOMPARE(fx.vm->stage()->activePrimaryCue(), std::nullopt);
    tick(0, 5.5);
    QVERIFY(fx.vm->stage()->activePrimaryCue());
    QCOMPARE(fx.vm->stage()->activePrimaryCue()->text, u"hello again"_s);
}

void TestViewModelOverlays::laterSelectionWins()
{
    Server server;
    QVERIFY(server.listen());
    // A is asked for first but answers 800 ms later than B, so the answers come back in the
    // opposite order to the selections.
    server.route(u"/a.vtt"_s, slowly(vtt(u"from A"_s), 800));
    server.route(u"/b.vtt"_s, slowly(vtt(u"from B"_s), 0));
    ops::Fixture fx(ops::library({}));
    fx.vm->stage()->setAvailableSubtitles({track(u"a"_s, u"en"_s, server.url(u"/a.vtt"_s)),
                                  track(u"b"_s, u"tr"_s, server.url(u"/b.vtt"_s))});

    fx.vm->stage()->selectPrimarySubtitle(u"a"_s);
    fx.vm->stage()->selectPrimarySubtitle(u"b"_s);
    QTRY_COMPARE_WITH_TIMEOUT(firstCueText(fx.vm->stage()->primarySubtitleCues()), u"from B"_s, 10000);
    // A's answer arrives later and is dropped.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(u"/a.vtt"_s), 1, 5000);
    // Longer than A's 800 ms, so its answer has had time to arrive. Without the wait the last
    // check would pass just because A was still pending.
    QTest::qWait(1200);
    QCOMPARE(firstCueText(fx.vm->stage()->primarySubtitleCues()), u"from B"_s);
}

void TestViewModelOverlays::cuesOfThePreviousProgrammeAreDropped()
{
    Server server;
    QVERIFY(server.listen());
    server.route(u"/old-en.vtt"_s, slowly(vtt(u"old programme"_s), 800));
    server.route(u"/new-en.vtt"_s, slowly(vtt(u"new programme"_s), 0));
    ops::Fixture fx(ops::library({}));

    // Programme one: track "en" selected, its cues slow to come.
    const QList<TVSubtitleTrackInfo> oldTracks{track(u"en"_s, u"en"_s, server.url(u"/old-en.vtt"_s))};
    // From here on the download for the old "en" track is under way, and its 800 ms outlast the
    // calls that follow.
    fx.vm->stage()->setAvailableSubtitles(oldTracks);
    fx.vm->stage()->loadPreferredSubtitles(oldTracks);

    // A new tune: overlays cleared, the new programme's track has the same id.
    fx.vm->stage()->clearProgramOverlays();
    const QList<TVSubtitleTrackInfo> newTracks{track(u"en"_s, u"en"_s, server.url(u"/new-en.vtt"_s))};
    // Old and new track share the id "en", so comparing the id of an answer with the current
    // selection cannot tell the two programmes apart. Clearing the overlays has to make the
    // earlier download stale by itself.
    fx.vm->stage()->setAvailableSubtitles(newTracks);
    fx.vm->stage()->loadPreferredSubtitles(newTracks);

    QTRY_COMPARE_WITH_TIMEOUT(firstCueText(fx.vm->stage()->primarySubtitleCues()), u"new programme"_s, 10000);
    // The old answer is due after 800 ms; at the end of this wait it would have replaced the new
    // cues if it were accepted.
    QTest::qWait(1200);
    QCOMPARE(firstCueText(fx.vm->stage()->primarySubtitleCues()), u"new programme"_s);

    // And with no new selection at all, the late cues stay away too.
    server.route(u"/old-tr.vtt"_s, slowly(vtt(u"old again"_s), 500));
    const QList<TVSubtitleTrackInfo> trTracks{track(u"tr"_s, u"tr"_s, server.url(u"/old-tr.vtt"_s))};
    fx.vm->stage()->setAvailableSubtitles(trTracks);
    fx.vm->stage()->loadPreferredSubtitles(trTracks);
    // Clears while the "tr" download is still pending, and this time no later selection follows
    // that could supersede it.
    fx.vm->stage()->clearProgramOverlays();
    // With the id "tr" back in place, a late answer judged by the selected id alone would look
    // current. The cues must stay empty all the same.
    fx.vm->stage()->setPrimarySubtitleID(u"tr"_s); // as if a picker bound the id back
    // Twice the 500 ms delay, so the check below comes after the late answer.
    QTest::qWait(1000);
    QVERIFY(fx.vm->stage()->primarySubtitleCues().isEmpty());
}

void TestViewModelOverlays::sponsorSegmentsOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("globalSwitch");
    QTest::addColumn<bool>("channelSwitch");
    QTest::addColumn<bool>("isLive");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("fetched");

    const int youtube = int(TVChannelSourceKind::youtubeInterest);
    // The one row that may fetch: both switches on, not live, a YouTube channel. Each row after it
    // changes exactly one of these conditions, so a failing row names the condition that is not
    // respected.
    QTest::newRow("on-demand YouTube") << true << true << false << youtube << true;
    QTest::newRow("live") << true << true << true << youtube << false;
    QTest::newRow("IPTV") << true << true << false << int(TVChannelSourceKind::iptvStream) << false;
    QTest::newRow("global switch off") << false << true << false << youtube << false;
    QTest::newRow("channel switch off") << true << false << false << youtube << false;
}

void TestViewModelOverlays::sponsorSegmentsOnlyWhenAllowed()
{
    QFETCH(bool, globalSwitch);
    QFETCH(bool, channelSwitch);
    QFETCH(bool, isLive);
    QFETCH(int, kind);
    QFETCH(bool, fetched);

    Server server;
    QVERIFY(server.listen());
    server.route(u"/api/skipSegments"_s,
                 Server::Response::ok(R"([{"segment":[10,20],"category":"sponsor","UUID":"s1"},)"
                                      R"({"segment":[30,40],"category":"interaction","UUID":"s2"}])",
                                      "application/json"));
    ops::Options options;
    // Removing the path leaves scheme, host and port. The request then arrives at
    // /api/skipSegments, the path routed above, without a doubled slash.
    options.sponsorBlockURL = server.url(u"/"_s).adjusted(QUrl::RemovePath);
    ops::Fixture fx(ops::library({}), options);
    TVComfortSettings settings = fx.vm->services()->settings();
    settings.sponsorBlockEnabled = globalSwitch;
    fx.vm->services()->setSettings(settings);

    const TVProgram program = ops::program(u"vid1"_s, isLive, TVChannelSourceKind(kind));
    TVChannel channel = ops::channel(u"Films"_s, TVChannelSourceKind(kind), {program});
    channel.filter.sponsorBlockEnabled = channelSwitch;
    // The programme has to be in the slot before segments are asked for, because an answer for a
    // programme that is not loaded is dropped, as the next test shows.
    loadIntoPrimary(fx, program);
    fx.vm->stage()->loadSponsorSegmentsIfNeeded(program, channel);

    if (fetched) {
        // Every category the service returns is kept.
        QTRY_COMPARE_WITH_TIMEOUT(fx.vm->stage()->sponsorSegments().size(), 2, 10000);
        QCOMPARE(fx.vm->stage()->sponsorSegments().at(1).category, u"interaction"_s);
    } else {
        // Allows a mistaken request to reach the server. Counting zero requests shows that the
        // conditions are checked before asking, not by throwing the answer away.
        QTest::qWait(300);
        QCOMPARE(server.requestCount(u"/api/skipSegments"_s), 0);
        QVERIFY(fx.vm->stage()->sponsorSegments().isEmpty());
    }
}

void TestViewModelOverlays::sponsorSegmentsOfThePreviousProgrammeAreDropped()
{
    Server server;
    QVERIFY(server.listen());
    Server::Response late = Server::Response::ok(R"([{"segment":[10,20],"category":"sponsor","UUID":"s1"}])",
                                                 "application/json");
    // Holds the answer back long enough for the second programme to be loaded while the first
    // one's request is open.
    late.delayMs = 600;
    server.route(u"/api/skipSegments"_s, late);
    ops::Options options;
    options.sponsorBlockURL = server.url(u"/"_s).adjusted(QUrl::RemovePath);
    ops::Fixture fx(ops::library({}), options);

    const TVProgram first = ops::program(u"first"_s);
    const TVChannel channel = ops::channel(u"Films"_s, TVChannelSourceKind::youtubeInterest, {first});
    loadIntoPrimary(fx, first);
    fx.vm->stage()->loadSponsorSegmentsIfNeeded(first, channel);
    // The next programme is loaded before the answer comes.
    loadIntoPrimary(fx, ops::program(u"second"_s));
    // Makes sure the request really went out; otherwise the empty list at the end would prove
    // nothing about dropping.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(u"/api/skipSegments"_s), 1, 5000);
    // Twice the 600 ms delay, so the answer has come by the time the list is checked.
    QTest::qWait(1200);
    QVERIFY(fx.vm->stage()->sponsorSegments().isEmpty());
}

void TestViewModelOverlays::clearResetsEverything()
{
    ops::Fixture fx(ops::library({}));
    // Every value checked after the clear is first set to something other than its empty state, so
    // a field that clearProgramOverlays forgets shows up as a failure. A new overlay field on the
    // stage belongs in both halves of this test.
    fx.vm->stage()->setActiveChapters({TVChapter::make(u"One"_s, 0, 10)});
    fx.vm->stage()->setCurrentChapter(TVChapter::make(u"One"_s, 0, 10));
    fx.vm->stage()->setAvailableSubtitles({track(u"en"_s, u"en"_s, QUrl(u"http://127.0.0.1:9/en.vtt"_s))});
    fx.vm->stage()->setPrimarySubtitleID(u"en"_s);
    fx.vm->stage()->setSecondarySubtitleID(u"tr"_s);
    fx.vm->stage()->setPrimarySubtitleCues({TVSubtitleCue{1, 0, 1, u"x"_s}});
    fx.vm->stage()->setSecondarySubtitleCues({TVSubtitleCue{1, 0, 1, u"y"_s}});
    fx.vm->stage()->setActivePrimaryCue(TVSubtitleCue{1, 0, 1, u"x"_s});
    fx.vm->stage()->setActiveSecondaryCue(TVSubtitleCue{1, 0, 1, u"y"_s});
    fx.vm->stage()->setSponsorSegments({SponsorSegment{u"s"_s, u"sponsor"_s, 1, 2}});
    fx.vm->stage()->setLastSkippedSponsorID(u"s"_s);

    fx.vm->stage()->clearProgramOverlays();
    // The checks follow the call directly: the reset has to be complete when it returns, because
    // the next programme's tracks may be set right after it.
    QVERIFY(fx.vm->stage()->activeChapters().isEmpty());
    QCOMPARE(fx.vm->stage()->currentChapter(), std::nullopt);
    QVERIFY(fx.vm->stage()->availableSubtitles().isEmpty());
    QCOMPARE(fx.vm->stage()->primarySubtitleID(), std::nullopt);
    QCOMPARE(fx.vm->stage()->secondarySubtitleID(), std::nullopt);
    QVERIFY(fx.vm->stage()->primarySubtitleCues().isEmpty());
    QVERIFY(fx.vm->stage()->secondarySubtitleCues().isEmpty());
    QCOMPARE(fx.vm->stage()->activePrimaryCue(), std::nullopt);
    QCOMPARE(fx.vm->stage()->activeSecondaryCue(), std::nullopt);
    QVERIFY(fx.vm->stage()->sponsorSegments().isEmpty());
    QCOMPARE(fx.vm->stage()->lastSkippedSponsorID(), std::nullopt);
}

// The test class is declared in a .cpp file, so its moc output must be included below it; without
// that line the class's meta-object code is missing when linking.
NIMB_TEST_GUI_MAIN(TestViewModelOverlays)
#include "tst_view_model_overlays.moc"
