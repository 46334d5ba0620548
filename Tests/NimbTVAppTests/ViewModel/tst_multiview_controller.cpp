// The multiview controller on its own, with no view model around it: its
// setters emit only on a change and only their own signals; opening and
// leaving a wall asks the stage and the chrome for exactly the changes a wall
// needs, in order, through its request signals; the mosaic presets' list model
// follows the presets, and a deletion is handed out for undo; the layout
// switchers read its labels.
//
// The library and the stage are plain values the test hands in. Channels are
// of a kind that resolves through the discovery service, whose channel fill
// the test answers at once with a failure: no tile ever opens a pipeline.

#include "ControllerSignalCounts.h"
#include "NimbTestMain.h"
#include "TVMultiviewController.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Change = std::function<void(TVMultiviewController &)>;

TVChannel topicChannel(const QString &name)
{
    return TVChannel::make({.id = QUuid::createUuid(), .name = name,
                            .sourceKind = TVChannelSourceKind::youtubeInterest, .queryOrURL = name});
}

WorldIPTVChannel worldChannel(const QString &id)
{
    return WorldIPTVChannel::make(id, u"World "_s + id, {}, u"DE"_s, {u"general"_s}, std::nullopt, std::nullopt, {},
                                  std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
}

// A controller with a one-profile library, an empty stage and a channel fill
// that fails at once; every request it sends is logged as text.
struct Wall
{
    explicit Wall(QList<TVChannel> channels)
    {
        profile.id = QUuid::createUuid();
        profile.name = u"Mine"_s;
        profile.channels = std::move(channels);
        controller.setPrimarySlot(&primary);
        controller.setLanguage(NimbLanguage::en);
        TVMultiviewController::Inputs in;
        in.activeProfile = [this] { return profile; };
        in.profiles = [this] { return QList<TVProfile>{profile}; };
        in.populateChannel = [](QUuid) -> QCoro::Task<bool> { co_return false; };
        in.stageWebPage = [this] { return stagePage; };
        controller.setInputs(std::move(in));

        QObject::connect(&controller, &TVMultiviewController::toastRequested, &controller,
                         [this](const QString &message, bool isError) {
                             requests << (isError ? u"error toast: "_s : u"toast: "_s) + message;
                         });
        QObject::connect(&controller, &TVMultiviewController::channelTuneRequested, &controller,
                         [this](const QUuid &id, bool onStage) {
                             requests << u"tune %1%2"_s.arg(nameOf(id), onStage ? u" on the stage"_s : QString());
                         });
        QObject::connect(&controller, &TVMultiviewController::stageWebPageRequested, &controller,
                         [this](const std::optional<QUrl> &page, const std::optional<QString> &title) {
                             requests << (page ? u"stage page %1 titled %2"_s.arg(page->toString(), title.value_or(u"-"_s))
                                               : u"no stage page"_s);
                         });
        QObject::connect(&controller, &TVMultiviewController::overlaysDismissRequested, &controller,
                         [this] { requests << u"close overlays"_s; });
    }

    QString nameOf(const QUuid &id) const
    {
        for (const TVChannel &channel : profile.channels)
            if (channel.id == id)
                return channel.name;
        return u"?"_s;
    }

    TVProfile profile;
    std::optional<QUrl> stagePage;
    TVSlotPlayer primary{0};
    TVMultiviewController controller;
    QStringList requests;
};

} // namespace

Q_DECLARE_METATYPE(Change)

class TestMultiviewController : public QObject
{
    Q_OBJECT

private slots:
    void settersEmitOnlyOnChange_data();
    void settersEmitOnlyOnChange();
    void wallAsksTheOtherAreas_data();
    void wallAsksTheOtherAreas();
    void presetListFollowsThePresets();
    void layoutSwitchersReadTheLabels();
};

void TestMultiviewController::settersEmitOnlyOnChange_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("layout") << Change([](TVMultiviewController &c) { c.storeMultiviewLayout(MultiviewLayout::dual); })
                            << QStringList{u"multiviewLayoutChanged x1"_s, u"visibleMultiviewSlotsChanged x1"_s};
    QTest::newRow("focus") << Change([](TVMultiviewController &c) { c.setFocusedSlotIndex(2); })
                           << QStringList{u"focusedPlayerSlotChanged x1"_s, u"focusedSlotIndexChanged x1"_s};
    QTest::newRow("players") << Change([](TVMultiviewController &c) {
        static TVSlotPlayer *tile = new TVSlotPlayer(1, nullptr, nullptr, QCoreApplication::instance());
        c.setMultiviewSlots({tile});
    }) << QStringList{u"focusedPlayerSlotChanged x1"_s, u"multiviewSlotsChanged x1"_s,
                      u"visibleMultiviewSlotsChanged x1"_s};
    QTest::newRow("world tiles") << Change([](TVMultiviewController &c) {
        c.setMultiviewWorldChannels({{1, worldChannel(u"w1"_s)}});
    }) << QStringList{u"multiviewWorldChannelsChanged x1"_s};
    QTest::newRow("stage tile page") << Change([](TVMultiviewController &c) {
        c.setStageTileWebPage(QUrl(u"https://tv.example.invalid/live"_s));
    }) << QStringList{u"multiviewWebURLsChanged x1"_s};
    QTest::newRow("presets") << Change([](TVMultiviewController &c) {
        static const MultiviewMosaicPreset preset = MultiviewMosaicPreset::make(
            QUuid::createUuid(), u"Evening"_s, MultiviewLayout::dual, {QUuid::createUuid(), QUuid::createUuid()},
            u"#00FFFF"_s);
        c.setMosaicPresets({preset});
    }) << QStringList{u"mosaicPresetsChanged x1"_s};
}

void TestMultiviewController::settersEmitOnlyOnChange()
{
    QFETCH(Change, change);
    QFETCH(QStringList, expected);
    TVMultiviewController controller;
    const ControllerSignalCounts counts(controller);
    change(controller);
    QCOMPARE(counts.fired(), expected);
    // The same value again: nothing more.
    change(controller);
    QCOMPARE(counts.fired(), expected);
}

void TestMultiviewController::wallAsksTheOtherAreas_data()
{
    QTest::addColumn<int>("channelCount");
    QTest::addColumn<bool>("stageShowsPage");
    QTest::addColumn<QStringList>("opening");
    QTest::addColumn<QStringList>("leaving");
    const QString active = u"toast: Multiview 2×1 active — select any screen to switch its channel & audio"_s;
    QTest::newRow("one channel") << 1 << false
                                 << QStringList{u"toast: Add at least 2 channels or sync World Catalog to use "
                                                u"Multiview."_s}
                                 << QStringList();
    QTest::newRow("empty stage") << 2 << false
                                 << QStringList{u"no stage page"_s, u"close overlays"_s, u"tune A on the stage"_s,
                                                active}
                                 << QStringList();
    // The stage's page moves into its tile and comes back to the stage when
    // the wall closes; the stage is not empty, so nothing tunes it.
    QTest::newRow("stage shows a page")
        << 2 << true << QStringList{u"no stage page"_s, u"close overlays"_s, active}
        << QStringList{u"stage page https://tv.example.invalid/live titled Screen 1"_s};
}

void TestMultiviewController::wallAsksTheOtherAreas()
{
    QFETCH(int, channelCount);
    QFETCH(bool, stageShowsPage);
    QFETCH(QStringList, opening);
    QFETCH(QStringList, leaving);
    const QList<TVChannel> all{topicChannel(u"A"_s), topicChannel(u"B"_s)};
    Wall wall(all.mid(0, channelCount));
    const QUrl page(u"https://tv.example.invalid/live"_s);
    if (stageShowsPage)
        wall.stagePage = page;

    wall.controller.setMultiviewLayout(MultiviewLayout::dual);
    QCOMPARE(wall.requests, opening);
    const bool opened = channelCount >= 2;
    QCOMPARE(wall.controller.multiviewLayout(), opened ? MultiviewLayout::dual : MultiviewLayout::single);
    QCOMPARE(wall.controller.multiviewSlots().size(), opened ? 1 : 0);
    const TVSlotURLMap expectedPages = stageShowsPage ? TVSlotURLMap{{0, page}} : TVSlotURLMap{};
    QCOMPARE(wall.controller.multiviewWebURLs(), expectedPages);
    if (!opened)
        return;
    // The free tile took the other channel; its fill failed inside the tile,
    // never as a toast, and focus and sound stayed on the stage.
    TVSlotPlayer *tile = wall.controller.slotPlayer(1);
    QVERIFY(tile);
    QCOMPARE(wall.nameOf(tile->channelID().value_or(QUuid())), stageShowsPage ? u"A"_s : u"B"_s);
    QTRY_COMPARE(tile->errorMessage(), std::optional<QString>(u"Stream unavailable — try another channel"_s));
    QVERIFY(tile->isMuted());
    QVERIFY(!wall.primary.isMuted());
    QCOMPARE(wall.controller.focusedSlotIndex(), 0);

    wall.requests.clear();
    wall.controller.setMultiviewLayout(MultiviewLayout::single);
    QCOMPARE(wall.requests, leaving);
    QVERIFY(wall.controller.multiviewSlots().isEmpty());
    QVERIFY(wall.controller.multiviewWebURLs().isEmpty());
}

void TestMultiviewController::presetListFollowsThePresets()
{
    Wall wall({topicChannel(u"A"_s), topicChannel(u"B"_s), topicChannel(u"C"_s)});
    TVMultiviewController &controller = wall.controller;
    QSignalSpy edited(&controller, &TVMultiviewController::mosaicPresetsEdited);
    QSignalSpy deleted(&controller, &TVMultiviewController::mosaicPresetDeleted);

    // No wall on screen: the profile's first channels, as a dual wall.
    controller.saveCurrentMultiviewAsPreset(u"  Evening "_s);
    QCOMPARE(controller.mosaicPresets().size(), 1);
    const MultiviewMosaicPreset saved = controller.mosaicPresets().first();
    QCOMPARE(saved.name, u"Evening"_s);
    QCOMPARE(saved.layout, MultiviewLayout::dual);
    QCOMPARE(saved.channelIDs.size(), 3);
    QCOMPARE(controller.mosaicPresetsModel()->count(), 1);
    QCOMPARE(controller.mosaicPresetsModel()->rows().first().layoutBadge, u"2×1"_s);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(wall.requests, QStringList{u"toast: Saved Mosaic \"Evening\" (2×1)"_s});

    // A blank name saves nothing.
    controller.saveCurrentMultiviewAsPreset(u"   "_s);
    QCOMPARE(controller.mosaicPresets().size(), 1);
    QCOMPARE(edited.count(), 1);

    // Deleting hands the preset and its place out for undo.
    controller.deleteMosaicPreset(saved.id);
    QCOMPARE(controller.mosaicPresetsModel()->count(), 0);
    QCOMPARE(edited.count(), 2);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.first().at(0).value<qsizetype>(), 0);
    QCOMPARE(deleted.first().at(1).value<MultiviewMosaicPreset>(), saved);
    // An unknown id changes nothing.
    controller.deleteMosaicPreset(saved.id);
    QCOMPARE(edited.count(), 2);
    QCOMPARE(deleted.count(), 1);
}

// The layout switchers of the top bar and the sidebar read the controller's
// labels: every layout in cycle order with its title, and the current one,
// which follows a layout change.
void TestMultiviewController::layoutSwitchersReadTheLabels()
{
    const QList<std::pair<QString, QString>> expected{
        {u"single"_s, u"1×1"_s}, {u"dual"_s, u"2×1"_s}, {u"quad"_s, u"2×2"_s}};
    TVMultiviewController controller;
    const QVariantList choices = controller.property("layoutChoices").toList();
    QCOMPARE(choices.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QVariantMap choice = choices.at(i).toMap();
        QCOMPARE(choice.value(u"raw"_s).toString(), expected.at(i).first);
        QCOMPARE(choice.value(u"title"_s).toString(), expected.at(i).second);
    }
    QSignalSpy changed(&controller, &TVMultiviewController::multiviewLayoutChanged);
    for (const auto &[raw, title] : {expected.at(2), expected.at(1), expected.at(0)}) {
        controller.storeMultiviewLayout(multiviewLayoutFromRaw(raw).value());
        QCOMPARE(controller.property("multiviewLayoutLabel").toString(), title);
    }
    QCOMPARE(changed.count(), 3);
}

NIMB_TEST_GUILESS_MAIN(TestMultiviewController)
#include "tst_multiview_controller.moc"
