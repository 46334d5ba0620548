// Multiview on the real view model: layouts and their slot players, filling
// free tiles, focus and sound, assignment, the failover ladder of a tile,
// retry, expand, and the titles and badges of the tiles.
//
// Four live HLS stations made by ffmpeg in real time are served on 127.0.0.1;
// a TLS server with a certificate made for this run (trusted by nobody) stands
// for an https mirror that fails its certificate check. Tiles play through
// real playbin3 pipelines into fake sinks.

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVLibraryController.h"

#include "../../NimbTVCoreTests/Playback/PlaybackFixtures.h"

#include "WorldIPTVCountry.h"
#include "TVMultiviewController.h"
#include "TVWorldController.h"
#include "TVChannelListModel.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

using namespace ops;
using namespace Qt::StringLiterals;

namespace {

// How long a tile may take to reach playback from one working address. The wait ends as soon as
// the tile plays, so a quick machine does not spend the full time.
constexpr int kPlayTimeoutMs = 30000;
// Longer than the plain play timeout, because a ladder wait covers several attempts in a row,
// failed ones included, before the tile plays or shows its error.
constexpr int kLadderTimeoutMs = 45000;

// The address given first is the channel's main one and the backups follow it as mirrors in list
// order; failoverLadder relies on that order when it compares the addresses a tile was handed.
TVChannel iptv(const QString &name, const QString &address, const QStringList &backups = {})
{
    TVChannel c = channel(name, TVChannelSourceKind::iptvStream, {}, address);
    c.backupStreamURLStrings = backups;
    return c;
}

// Builds a catalog channel from stream addresses, kept in the order given. Web page and health
// stay unset, so a test that needs a page must set officialWebURLString on the result.
WorldIPTVChannel world(const QString &id, const QString &name, const QString &country, const QStringList &urls)
{
    QList<WorldIPTVStream> streams;
    for (const QString &url : urls) {
        WorldIPTVStream stream;
        stream.url = url;
        streams.append(stream);
    }
    return WorldIPTVChannel::make(id, name, {}, country, {u"general"_s}, std::nullopt, std::nullopt, streams,
                                  std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
}

// Names what the tiles play, in tile order and without the main stage, by looking up each slot's
// channel ID in the active profile. A tile with no channel, or with one the profile does not hold,
// reads "-", so the length of the result is still the number of tiles.
QStringList slotNames(NimbTVViewModel &vm)
{
    QStringList out;
    for (TVSlotPlayer *slot : vm.multiview()->multiviewSlots()) {
        QString name = u"-"_s;
        for (const TVChannel &c : vm.library()->activeProfile().channels)
            if (slot->channelID() == c.id)
                name = c.name;
        out << name;
    }
    return out;
}

// Every address a slot is handed, in order, from the moment its player exists.
struct SlotAddressLog
{
    // Filled by the connections made in watch. A test may clear it between two runs of a ladder;
    // the connections stay, so the next run is logged from an empty list.
    QStringList addresses;
    // Call this before the layout change that creates the tile. The player does not exist yet, so
    // the log waits for the slot list to change and then hooks onto the new player; an address set
    // before that hook would be missing from the list.
    void watch(NimbTVViewModel &vm, int slotIndex)
    {
        QObject::connect(vm.multiview(), &TVMultiviewController::multiviewSlotsChanged, &vm, [this, &vm, slotIndex] {
            TVSlotPlayer *slot = vm.multiview()->slotPlayer(slotIndex);
            // The slot list can change again while the same player stays in place. A second
            // connection to that player would log each of its addresses twice and break the exact
            // comparison with the expected ladder.
            if (!slot || watched.contains(slot))
                return;
            watched << slot;
            // A change to no address is skipped, so a tile that clears its stream between two
            // attempts adds nothing to the list.
            QObject::connect(slot, &TVSlotPlayer::currentStreamURLChanged, slot, [this, slot] {
                if (const auto url = slot->currentStreamURL())
                    addresses << url->toString();
            });
        });
    }
    // Players already connected, used only to recognise them by pointer.
    QList<TVSlotPlayer *> watched;
};

// The sidebar's rows as the list shows them: the channel's name, its slot
// badge ("E2", "-" for none) and "*" on the highlighted row.
QString sidebarMarks(NimbTVViewModel &vm)
{
    // Reads through the model's roles rather than the controllers, so a row the model failed to
    // refresh shows up here as a difference from marksOfThePlayers. Rows come out as, for example,
    // "A:E1* B:E2 C:-".
    const TVChannelListModel *model = vm.channelsModel();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        // Missing data converts to 0, and 0 prints as "-", since slot badges count from 1.
        const int slot = model->data(index, TVChannelListModel::SlotNumberRole).toInt();
        rows << model->data(index, TVChannelListModel::NameRole).toString() + u":"_s
                    + (slot > 0 ? u"E%1"_s.arg(slot) : u"-"_s)
                    + (model->data(index, TVChannelListModel::IsActiveRole).toBool() ? u"*"_s : QString());
    }
    return rows.join(u' ');
}

// The same marks worked out from the players on screen now: in a wall a
// channel's badge is the focused slot when that plays it, else the first
// visible slot that does, and the focused slot's channel is highlighted; on
// the single stage the active channel is.
QString marksOfThePlayers(NimbTVViewModel &vm)
{
    // This goes by the players and never asks the channel list model, which makes it an
    // independent answer to compare with sidebarMarks. Both must build their strings in the same
    // format and row order, or equal states would look different.
    TVMultiviewController *walls = vm.multiview();
    const bool wall = walls->multiviewLayout() != MultiviewLayout::single;
    // An empty focused slot has no channel ID and so matches no channel, which leaves every row of
    // the wall without a highlight.
    const auto focusedPlays = [&](const TVChannel &c) { return walls->focusedPlayerSlot()->channelID() == c.id; };
    QStringList rows;
    for (const TVChannel &c : vm.library()->activeProfile().channels) {
        // Zero means no badge yet. The loop below takes a slot only while this is still zero,
        // which is what makes the first visible slot win when a channel plays in several.
        int slot = 0;
        for (TVSlotPlayer *player : walls->visibleMultiviewSlots())
            if (wall && slot == 0 && player->channelID() == c.id)
                slot = player->id() + 1;
        // Focus overrides the first match. With D in tiles 1 and 3 the loop gives 2 (E2); with
        // focus on tile 3 this turns it into 4 (E4).
        if (wall && focusedPlays(c))
            slot = walls->focusedSlotIndex() + 1;
        const bool highlighted = wall ? focusedPlays(c) : vm.stage()->activeChannelID() == std::optional(c.id);
        rows << c.name + u":"_s + (slot > 0 ? u"E%1"_s.arg(slot) : u"-"_s) + (highlighted ? u"*"_s : QString());
    }
    return rows.join(u' ');
}

} // namespace

// The stations and the TLS server are started once and shared by the tests, while each test builds
// its own Fixture with its own library and view model. Layout, focus and toasts therefore do not
// carry over from one test to the next, and a test must not stop or reconfigure a shared server.
class TestViewModelMultiview : public QObject
{
    Q_OBJECT

private:
    // Holds the station folders, the key and certificate, and the script that plays the slow tool.
    // The stations write into it while they run, so they are stopped before it is removed.
    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    // The running ffmpeg processes, kept so that cleanupTestCase can stop them.
    QList<QProcess *> m_stations;
    // Only its handshake matters: no test reads a request from it or sends a reply, so an address
    // on this server does not lead to a picture.
    QSslServer m_tls;

    // Valid for n from 1 to 4, the folders served by initTestCase, and only once the server
    // listens, because the port is part of the address.
    QString station(int n) const { return m_server.url(u"/s%1/index.m3u8"_s.arg(n)).toString(); }
    // The https form of an address on the TLS server (whose certificate fails).
    QString untrusted(const QString &path) const
    {
        return u"https://127.0.0.1:%1%2"_s.arg(m_tls.serverPort()).arg(path);
    }
    // Same port and path as the https form. That port speaks TLS, so the plain http attempt fails
    // too, and the ladder rows can expect the tile to go on to the next mirror after it.
    QString plainTwinOf(const QString &path) const { return u"http://127.0.0.1:%1%2"_s.arg(m_tls.serverPort()).arg(path); }
    // The tests count on nothing listening on this loopback port, so a connection is refused
    // rather than left hanging. The name only makes the addresses differ from each other.
    static QString closed(const QString &name) { return u"http://127.0.0.1:9/"_s + name + u".m3u8"_s; }
    // Channels "A" to "E" at closed addresses, judged healthy (but the one
    // named `dead`).
    static QList<TVChannel> lettered(const QString &dead = {})
    {
        QList<TVChannel> channels;
        for (const QString &name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}) {
            TVChannel c = iptv(name, closed(name));
            // With the default empty argument no name matches and the whole list is healthy.
            c.healthStatus = name == dead ? TVChannelHealthStatus::dead : TVChannelHealthStatus::healthy;
            channels << c;
        }
        return channels;
    }

private slots:
    void initTestCase()
    {
        if (PlaybackFixtures::ffmpegPath().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is not installed");
        QVERIFY(m_server.listen());
        // Four stations let a quad wall play a different live stream on the stage and on each of
        // its three tiles.
        for (int n = 1; n <= 4; ++n) {
            const QString folder = m_dir.filePath(u"s%1"_s.arg(n));
            QDir().mkpath(folder);
            PlaybackFixtures::serveFolder(m_server, u"s%1"_s.arg(n), folder, 900);
            m_stations << PlaybackFixtures::startLiveHLS(folder, 1, 4, this, u"160x90"_s);
        }
        // Waiting starts after all four are running, so they fill their playlists side by side.
        // Without it a tile could be handed a playlist that is not there yet, and its failover
        // would start for the wrong reason.
        for (int n = 1; n <= 4; ++n)
            QTRY_VERIFY_WITH_TIMEOUT(
                PlaybackFixtures::listedSegments(m_dir.filePath(u"s%1/index.m3u8"_s.arg(n))) >= 2, 30000);

        const QString key = m_dir.filePath(u"key.pem"_s), cert = m_dir.filePath(u"cert.pem"_s);
        QProcess openssl;
        // The certificate is self-signed, so no trusted authority stands behind it and a client
        // that verifies it must refuse. The -nodes option leaves the key without a passphrase,
        // which lets QSslKey below read it with no password.
        openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, key,
                                     u"-out"_s, cert, u"-days"_s, u"1"_s, u"-subj"_s, u"/CN=127.0.0.1"_s});
        // waitForFinished also returns false when the program could not be started, so a machine
        // without openssl fails here with this message and not later in a ladder test.
        QVERIFY2(openssl.waitForFinished(20000) && openssl.exitCode() == 0, "openssl cannot make a certificate");
        QFile certFile(cert), keyFile(key);
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        // The configuration goes in before listening, so the first connection already gets the
        // certificate.
        m_tls.setSslConfiguration(config);
        // Port 0 lets the system pick a free one. untrusted and plainTwinOf read it back through
        // serverPort, so they give usable addresses only from here on.
        QVERIFY(m_tls.listen(QHostAddress::LocalHost, 0));
    }

    void cleanupTestCase()
    {
        // Live stations do not end by themselves within a run, so they are stopped here, before
        // the folder they write to goes away.
        for (QProcess *p : std::as_const(m_stations))
            PlaybackFixtures::stopProcess(p);
    }

    // Single to quad with channel C on the main stage fills tiles 1 to 3 with
    // the channels after C, wrapping, healthy before dead.
    void quadFillsFreeTilesAfterTheStageChannel_data()
    {
        QTest::addColumn<QString>("dead");
        QTest::addColumn<QStringList>("expected");
        // From C the order is D, E, A, B; three tiles take the first three and B is left out.
        QTest::newRow("all healthy") << QString() << QStringList{u"D"_s, u"E"_s, u"A"_s};
        // The healthy channels after C are E, A and B, which already fill the three tiles, so the
        // dead D gets none.
        QTest::newRow("D dead") << u"D"_s << QStringList{u"E"_s, u"A"_s, u"B"_s};
    }

    void quadFillsFreeTilesAfterTheStageChannel()
    {
        QFETCH(QString, dead);
        QFETCH(QStringList, expected);
        const QList<TVChannel> channels = lettered(dead);
        Fixture fx(library(channels));
        // The channel is put on the main stage player directly, without tuning. That is enough for
        // the layout change to treat C as taken and to start counting after it.
        fx.vm->stage()->primarySlot()->setChannelID(channels.at(2).id);

        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
        QCOMPARE(fx.vm->multiview()->multiviewLayout(), MultiviewLayout::quad);
        QCOMPARE(slotNames(*fx.vm), expected);
        QList<int> ids;
        for (TVSlotPlayer *slot : fx.vm->multiview()->multiviewSlots())
            ids << slot->id();
        // Slot 0 is the main stage, which is not in this list, so the tiles carry 1 to 3.
        QCOMPARE(ids, QList<int>({1, 2, 3}));
        QCOMPARE(fx.vm->toastMessage(),
                 std::optional(u"Multiview 2×2 active — select any screen to switch its channel & audio"_s));
    }

    // An empty stage takes the first channel that is not the remembered one;
    // the tile gets the next.
    void dualOnAnEmptyStageTunesTheFirstOtherChannel()
    {
        const QList<TVChannel> channels{iptv(u"A"_s, closed(u"A"_s)), iptv(u"B"_s, closed(u"B"_s)),
                                        iptv(u"C"_s, closed(u"C"_s))};
        // C is the remembered channel and nothing is on the stage. The first channel other than C
        // is A, which goes to the stage, and the tile gets B, the next one, not C.
        Fixture fx(library(channels, channels.at(2).id));
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::dual);
        QCOMPARE(fx.vm->stage()->activeChannelID(), std::optional(channels.at(0).id));
        QCOMPARE(slotNames(*fx.vm), QStringList{u"B"_s});
    }

    // Not enough to show: the layout stays and the user hears why.
    void multiviewNeedsTwoChannels()
    {
        // One channel and no world catalog, so there is nothing a second screen could show.
        Fixture fx(library({iptv(u"Only"_s, closed(u"Only"_s))}));
        fx.vm->storeLanguage(NimbLanguage::tr);
        // The layout goes in by its raw name here, so the refusal is checked on the overload that
        // takes a string.
        fx.vm->multiview()->setMultiviewLayout(u"dual"_s);
        QCOMPARE(fx.vm->multiview()->multiviewLayout(), MultiviewLayout::single);
        QVERIFY(fx.vm->multiview()->multiviewSlots().isEmpty());
        QCOMPARE(fx.vm->toastMessage(),
                 std::optional(u"Multiview için en az 2 kanal ekleyin veya Dünya Kataloğunu yükleyin."_s));
    }

    // Focus follows the request within the shown slots, and only the focused
    // slot is heard; a smaller layout keeps the focus on a slot that is left.
    void focusAndSound_data()
    {
        // Slots count from 0 at the main stage, so dual has 0 and 1 and quad 0 to 3. A focus
        // outside that range moves to the nearest end: in dual, 7 becomes 1 and -1 becomes 0. The
        // same happens when the layout shrinks, so focus 3 in quad becomes 1 in dual.
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("expectedFocus");
        QTest::newRow("quad, third tile") << u"quad"_s << 2 << u"quad"_s << 2;
        QTest::newRow("quad, main stage") << u"quad"_s << 0 << u"quad"_s << 0;
        QTest::newRow("dual, beyond the last tile") << u"dual"_s << 7 << u"dual"_s << 1;
        QTest::newRow("dual, negative") << u"dual"_s << -1 << u"dual"_s << 0;
        QTest::newRow("quad focus 3, then dual") << u"quad"_s << 3 << u"dual"_s << 1;
        QTest::newRow("quad focus 2, then single") << u"quad"_s << 2 << u"single"_s << 0;
        QTest::newRow("dual focus 1, then quad") << u"dual"_s << 1 << u"quad"_s << 1;
    }

    void focusAndSound()
    {
        QFETCH(QString, first);
        QFETCH(int, focus);
        QFETCH(QString, then);
        QFETCH(int, expectedFocus);
        QList<TVChannel> channels;
        for (int n = 1; n <= 5; ++n)
            channels << iptv(u"Ch%1"_s.arg(n), closed(u"c%1"_s.arg(n)));
        Fixture fx(library(channels, channels.first().id));
        fx.vm->multiview()->setMultiviewLayout(first);
        fx.vm->multiview()->setProperty("focusedSlotIndex", focus); // as the views write it
        fx.vm->multiview()->setMultiviewLayout(then);

        // Dereferenced without a check because each row names a known layout; a new row with
        // another name would break here.
        const auto layout = *multiviewLayoutFromRaw(then);
        QCOMPARE(fx.vm->multiview()->focusedSlotIndex(), expectedFocus);
        // The tile list leaves out the main stage and the visible list includes it: quad gives 3
        // and 4, dual 1 and 2, single 0 and 1.
        QCOMPARE(fx.vm->multiview()->multiviewSlots().size(), maxSlots(layout) - 1);
        QCOMPARE(fx.vm->multiview()->visibleMultiviewSlots().size(), maxSlots(layout));
        // Exactly one visible slot may be unmuted. This also catches a slot that kept its sound
        // after the focus was moved by the second layout change.
        for (TVSlotPlayer *slot : fx.vm->multiview()->visibleMultiviewSlots())
            QVERIFY2(slot->isMuted() == (slot->id() != expectedFocus), qPrintable(u"slot %1"_s.arg(slot->id())));
        // The single layout must drop what was remembered per tile. Left behind, a world channel,
        // page, mirror position or used http fallback would attach itself to the new player that
        // later gets the same slot number.
        if (layout == MultiviewLayout::single) {
            QVERIFY(fx.vm->multiview()->multiviewWorldChannels().isEmpty());
            QVERIFY(fx.vm->multiview()->multiviewWebURLs().isEmpty());
            QVERIFY(fx.vm->multiview()->multiviewMirrorIndices().isEmpty());
            QVERIFY(fx.vm->multiview()->multiviewTriedHTTPFallbacks().isEmpty());
        }
        // Cycling goes one slot on and wraps around: in quad 2 becomes 3, in dual 1 becomes 0. The
        // single layout has one slot, so it stays at 0.
        fx.vm->multiview()->cycleFocusedMultiviewSlot();
        QCOMPARE(fx.vm->multiview()->focusedSlotIndex(), layout == MultiviewLayout::single ? 0 : (expectedFocus + 1) % maxSlots(layout));
    }

    // Back in quad after single: three new tiles, all filled and playing.
    void quadAgainAfterSingleFillsNewTiles()
    {
        QList<TVChannel> channels;
        for (int n = 1; n <= 4; ++n)
            channels << iptv(u"S%1"_s.arg(n), station(n));
        Fixture fx(library(channels, channels.first().id));
        fx.vm->stage()->primarySlot()->setChannelID(channels.first().id);
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
        // Checked before leaving quad, so the same three names after the second switch show that
        // the fill starts over from the stage channel.
        QCOMPARE(slotNames(*fx.vm), QStringList({u"S2"_s, u"S3"_s, u"S4"_s}));
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::single);
        QVERIFY(fx.vm->multiview()->multiviewSlots().isEmpty());
        // With the tiles gone the main stage is the one player left, and it must be heard.
        QVERIFY(!fx.vm->stage()->primarySlot()->isMuted());
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
        QCOMPARE(fx.vm->multiview()->multiviewSlots().size(), 3);
        QCOMPARE(slotNames(*fx.vm), QStringList({u"S2"_s, u"S3"_s, u"S4"_s}));
        for (TVSlotPlayer *slot : fx.vm->multiview()->multiviewSlots())
            QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), kPlayTimeoutMs);
    }

    // A second assignment to a tile while the first still resolves: the first
    // never lands, neither as a picture nor as an error.
    void secondAssignmentCancelsTheFirst()
    {
        const QString tool = m_dir.filePath(u"slow-yt-dlp"_s);
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString answered = m_dir.filePath(u"slow-yt-dlp.answered"_s);
        // The script waits a second, leaves a marker file and then fails with an error text. The
        // delay keeps the first assignment unresolved while the second is made, and the failure is
        // what would show in the tile if the cancelled answer still landed.
        script.write("#!/bin/sh\nsleep 1\ntouch '" + answered.toUtf8() + "'\necho 'ERROR: unavailable' >&2\nexit 1\n");
        script.close();
        // Without the execute right the tool could not be started, and the slow assignment would
        // fail at once instead of after its delay.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        const TVChannel stage = iptv(u"Stage"_s, station(1));
        // A topic channel is resolved through the external tool, which gives the window to
        // overtake it; the plain streams need no such step.
        const TVChannel slow = channel(u"Slow"_s, TVChannelSourceKind::youtubeInterest, {}, u"slow topic"_s);
        const TVChannel live = iptv(u"Live"_s, station(2));
        Fixture fx(library({stage, slow, live}, stage.id), {.ytDlpURL = QUrl::fromLocalFile(tool)});
        fx.vm->stage()->primarySlot()->setChannelID(stage.id);
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::dual);
        TVSlotPlayer *tile = fx.vm->multiview()->slotPlayer(1);
        QVERIFY(tile);

        fx.vm->multiview()->assignChannel(slow.id, 1);
        // Proves the first assignment is still open when the next line replaces it. Without this
        // the test could pass with nothing to cancel.
        QVERIFY(tile->isBuffering());
        fx.vm->multiview()->assignChannel(live.id, 1);
        QTRY_VERIFY_WITH_TIMEOUT(tile->isPlaying(), kPlayTimeoutMs);
        // The marker shows that the tool ran far enough to fail. It is written just before the
        // error text and the exit, hence the extra wait after it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(answered), 20000);
        QTest::qWait(1000); // the tool's answer reaches the cancelled resolution
        QCOMPARE(tile->channelID(), std::optional(live.id));
        QCOMPARE(tile->errorMessage(), std::nullopt);
        QVERIFY(tile->isPlaying());
        // The address is checked as well as the channel, since a late answer could change the
        // stream and leave the channel ID alone.
        QCOMPARE(tile->currentStreamURL(), std::optional(QUrl(station(2))));
    }

    // The ladder of a tile: plain http once after a certificate failure (never
    // for addresses with credentials), then the next mirror, then the error.
    void failoverLadder_data()
    {
        QTest::addColumn<QStringList>("addresses"); // placeholders: TLS:<path>, S<n>, DEAD
        QTest::addColumn<QStringList>("expected");  // the addresses the tile is handed, in order
        QTest::addColumn<bool>("plays");

        // The https address fails its certificate check, its http twin fails on the same port, and
        // the backup S2 plays: three addresses for two mirrors.
        QTest::newRow("certificate failure: plain http once, then the next mirror")
            << QStringList{u"TLS:/a/index.m3u8"_s, u"S2"_s}
            << QStringList{u"TLS:/a/index.m3u8"_s, u"PLAIN:/a/index.m3u8"_s, u"S2"_s} << true;
        QTest::newRow("credential in the query: straight to the next mirror")
            << QStringList{u"TLS:/a/index.m3u8?token=abc123"_s, u"S2"_s}
            << QStringList{u"TLS:/a/index.m3u8?token=abc123"_s, u"S2"_s} << true;
        // Here the credentials are part of the path, not the query, and the https address must
        // likewise not be repeated over plain http.
        QTest::newRow("account path: straight to the next mirror")
            << QStringList{u"TLS:/live/user/secret/1.m3u8"_s, u"S2"_s}
            << QStringList{u"TLS:/live/user/secret/1.m3u8"_s, u"S2"_s} << true;
        // A refused connection says nothing about a certificate, so no extra http step appears
        // between the two mirrors.
        QTest::newRow("no certificate failure: the next mirror")
            << QStringList{u"DEAD"_s, u"S3"_s} << QStringList{u"DEAD"_s, u"S3"_s} << true;
        QTest::newRow("every mirror fails: stream unavailable")
            << QStringList{u"TLS:/a/index.m3u8"_s, u"DEAD"_s}
            << QStringList{u"TLS:/a/index.m3u8"_s, u"PLAIN:/a/index.m3u8"_s, u"DEAD"_s} << false;
    }

    void failoverLadder()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, expected);
        QFETCH(bool, plays);
        // Turns a placeholder into a real address, as the ports are known only at run time.
        // Cutting 4 or 6 characters removes the prefix and keeps the slash of the path. Whatever
        // matches no prefix is read as a station, so "S2" becomes station 2.
        const auto expand = [this](QString text) {
            if (text.startsWith(u"TLS:"_s))
                return untrusted(text.mid(4));
            if (text.startsWith(u"PLAIN:"_s))
                return plainTwinOf(text.mid(6));
            if (text == u"DEAD"_s)
                return u"http://127.0.0.1:9/dead.m3u8"_s;
            return station(text.mid(1).toInt());
        };
        QStringList real;
        for (const QString &a : addresses)
            real << expand(a);
        QStringList wanted;
        // The log stores addresses as QUrl prints them, so the expected ones go through QUrl too;
        // otherwise a mere difference in spelling could fail the comparison.
        for (const QString &a : expected)
            wanted << QUrl(expand(a)).toString();

        const TVChannel stage = iptv(u"Stage"_s, station(1));
        // The first address becomes the main one and the rest the backups, which gives the ladder
        // its order.
        const TVChannel ladder = iptv(u"Ladder"_s, real.first(), real.mid(1));
        Fixture fx(library({stage, ladder}, stage.id));
        fx.vm->storeLanguage(NimbLanguage::en);
        fx.vm->stage()->primarySlot()->setChannelID(stage.id);
        SlotAddressLog log;
        // Must come before the layout change, which creates tile 1 and hands it the first address
        // in the same call.
        log.watch(*fx.vm, 1);
        // Ladder is the only channel besides the one on the stage, so filling the free tile starts
        // the ladder without an explicit assignment.
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::dual);
        TVSlotPlayer *tile = fx.vm->multiview()->slotPlayer(1);
        QVERIFY(tile);

        if (plays) {
            QTRY_VERIFY_WITH_TIMEOUT(tile->isPlaying(), kLadderTimeoutMs);
            QCOMPARE(log.addresses, wanted);
            QCOMPARE(tile->errorMessage(), std::nullopt);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(tile->errorMessage(), std::optional(u"Stream unavailable"_s), kLadderTimeoutMs);
        QVERIFY(!tile->isBuffering());
        QCOMPARE(log.addresses, wanted);
        // The tile keeps its channel after giving up, which is what lets the retry below start
        // from it.
        QCOMPARE(tile->channelID(), std::optional(ladder.id));

        // Retry walks the whole ladder again, plain http included.
        log.addresses.clear();
        fx.vm->multiview()->retryMultiviewSlot(1);
        // Read right after the call, before a new failure can move the position on, so it shows
        // that the retry starts from the first mirror.
        QCOMPARE(fx.vm->multiview()->multiviewMirrorIndices().value(1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(tile->errorMessage(), std::optional(u"Stream unavailable"_s), kLadderTimeoutMs);
        // The same full list again means that the mark for the http step already used was cleared
        // by the retry; otherwise the plain address would be missing this time.
        QCOMPARE(log.addresses, wanted);
    }

    // A world channel in a tile walks its streams; Turkish when it gives up.
    void worldTileWalksItsStreams()
    {
        const TVChannel a = iptv(u"A"_s, station(1)), b = iptv(u"B"_s, station(2));
        Fixture fx(library({a, b}, a.id));
        fx.vm->storeLanguage(NimbLanguage::tr);
        fx.vm->stage()->primarySlot()->setChannelID(a.id);
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::dual);
        // The first stream is refused and the second is a live station, so the tile must move on
        // once and end at stream index 1.
        const WorldIPTVChannel w
            = world(u"w"_s, u"World"_s, u"DE"_s, {u"http://127.0.0.1:9/w0.m3u8"_s, station(3)});
        fx.vm->multiview()->assignWorldChannel(w, 1);
        TVSlotPlayer *tile = fx.vm->multiview()->slotPlayer(1);
        QTRY_VERIFY_WITH_TIMEOUT(tile->isPlaying(), kLadderTimeoutMs);
        QCOMPARE(fx.vm->multiview()->multiviewMirrorIndices().value(1), 1);
        QCOMPARE(tile->currentStreamURL(), std::optional(QUrl(station(3))));
        QCOMPARE(fx.vm->multiview()->displayTitleForSlot(1), WorldIPTVCountryHelper::flag(u"DE"_s) + u" World"_s);

        // Its one stream is refused, so the tile gives up after the first attempt. It replaces a
        // channel that is playing in the same tile, so the error must also displace a running
        // picture.
        const WorldIPTVChannel gone = world(u"g"_s, u"Gone"_s, u"DE"_s, {u"http://127.0.0.1:9/g0.m3u8"_s});
        fx.vm->multiview()->assignWorldChannel(gone, 1);
        QTRY_COMPARE_WITH_TIMEOUT(tile->errorMessage(), std::optional(u"Yayın bağlanamadı"_s), kLadderTimeoutMs);
        QVERIFY(!tile->isBuffering());
    }

    // The end of a tile's ladder: a world channel shows its official web page
    // after its last stream, a profile channel its catalog twin's page after its
    // last mirror (whatever the twin's health), the tile keeping what it shows;
    // without a web page (or with one that is not http or https) the tile
    // says the stream is unavailable.
    void tileLadderEndsInTheWebPage_data()
    {
        QTest::addColumn<bool>("world");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("shown");
        const QString page = u"https://tv.example.invalid/live"_s;
        QTest::newRow("world channel: its page") << true << page << true;
        QTest::newRow("world channel with an ftp page: unavailable") << true << u"ftp://tv.example.invalid/"_s << false;
        QTest::newRow("profile channel: its healthy twin's page") << false << page << true;
        QTest::newRow("profile channel, twin without page: unavailable") << false << QString() << false;
    }

    void tileLadderEndsInTheWebPage()
    {
        QFETCH(bool, world);
        QFETCH(QString, page);
        QFETCH(bool, shown);
        // An empty page in the row means no page at all, not a page with an empty address.
        const std::optional<QString> webPage = page.isEmpty() ? std::nullopt : std::optional(page);
        const TVChannel a = iptv(u"A"_s, station(1)), b = iptv(u"B"_s, station(2));
        // Both addresses are closed, so the ladder passes through mirrors 0 and 1 and reaches its
        // end without a picture.
        TVChannel twinned = iptv(u"Twinned"_s, closed(u"t0"_s), {closed(u"t1"_s)});
        // Equal to the catalog entry's ID below; this is the link by which the profile channel
        // finds its twin.
        twinned.epgChannelID = u"tw.de"_s;
        Fixture fx(library({a, b, twinned}, a.id));
        fx.vm->storeLanguage(NimbLanguage::en);
        WorldIPTVStream healthy;
        // The twin's own stream is a live station. If the tile borrowed it, the tile would end up
        // with a stream address and the checks for the page would fail.
        healthy.url = station(3);
        healthy.healthStatus = u"healthy"_s;
        WorldIPTVCatalogSnapshot catalog;
        catalog.channels = {WorldIPTVChannel::make(u"tw.de"_s, u"Twin"_s, {}, u"DE"_s, {u"general"_s}, std::nullopt,
                                                   std::nullopt, {healthy}, std::nullopt, webPage, u"healthy"_s, false,
                                                   std::nullopt, std::nullopt)};
        // The catalog is in place before the channel is assigned, so the twin can be found when
        // the last mirror fails.
        fx.vm->world()->setWorldCatalog(catalog);
        fx.vm->stage()->primarySlot()->setChannelID(a.id);
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::dual);
        TVSlotPlayer *tile = fx.vm->multiview()->slotPlayer(1);
        QVERIFY(tile);

        // The leading :: is needed because the test's bool named world hides the helper function
        // of the same name.
        WorldIPTVChannel w = ::world(u"w"_s, u"World"_s, u"TR"_s, {closed(u"w0"_s), closed(u"w1"_s)});
        w.officialWebURLString = webPage;
        if (world)
            fx.vm->multiview()->assignWorldChannel(w, 1);
        else
            fx.vm->multiview()->assignChannel(twinned.id, 1);
        // Its first stream is tried: the web page is the ladder's end, not its start.
        QVERIFY(!fx.vm->multiview()->multiviewWebURLs().contains(1));
        // The address is set within the assignment itself, so it can be checked without waiting
        // for the network.
        QVERIFY(tile->currentStreamURL());

        if (!shown) {
            QTRY_COMPARE_WITH_TIMEOUT(tile->errorMessage(), std::optional(u"Stream unavailable"_s), kLadderTimeoutMs);
            QVERIFY(!fx.vm->multiview()->multiviewWebURLs().contains(1));
            return;
        }
        // A missing entry reads as an empty QUrl, so the comparison simply keeps waiting until the
        // page appears.
        QTRY_COMPARE_WITH_TIMEOUT(fx.vm->multiview()->multiviewWebURLs().value(1), QUrl(page), kLadderTimeoutMs);
        // Still at the last mirror: the page comes after index 1 and does not count as a mirror of
        // its own.
        QCOMPARE(fx.vm->multiview()->multiviewMirrorIndices().value(1), 1);
        // The page takes the place of the stream and of the error, so the tile must have neither
        // and must not look busy.
        QCOMPARE(tile->errorMessage(), std::nullopt);
        QVERIFY(!tile->isBuffering());
        QVERIFY(!tile->currentStreamURL());
        // The tile still knows what it shows. A world channel is remembered in the slot's map and
        // has no profile ID, while a profile channel keeps its ID on the player.
        if (world) {
            QCOMPARE(fx.vm->multiview()->multiviewWorldChannels().value(1).id, u"w"_s);
            QVERIFY(!tile->channelID());
        } else {
            QCOMPARE(tile->channelID(), std::optional(twinned.id));
        }
        // The main stage is not touched.
        QVERIFY(!fx.vm->multiview()->multiviewWebURLs().contains(0));
        QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
    }

    // Expand moves what a tile shows to the main stage and ends multiview.
    void expandPlayingTile()
    {
        const QList<TVChannel> channels{iptv(u"A"_s, station(1)), iptv(u"B"_s, station(2)), iptv(u"C"_s, station(3))};
        Fixture fx(library(channels, channels.first().id));
        fx.vm->stage()->primarySlot()->setChannelID(channels.first().id);
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
        // Slot 2 is the second tile, so the expansion has to pick the requested tile and not just
        // the first one.
        QTRY_VERIFY_WITH_TIMEOUT(fx.vm->multiview()->slotPlayer(2)->isPlaying(), kPlayTimeoutMs);
        // The ID is copied first, because expanding ends multiview and the tile's player must not
        // be used after that.
        const QUuid shown = *fx.vm->multiview()->slotPlayer(2)->channelID();
        fx.vm->multiview()->expandSlotToSingle(2);
        QCOMPARE(fx.vm->multiview()->multiviewLayout(), MultiviewLayout::single);
        QVERIFY(fx.vm->multiview()->multiviewSlots().isEmpty());
        QCOMPARE(fx.vm->stage()->activeChannelID(), std::optional(shown));
        // The main stage has to start the stream on its own player, so playback is waited for
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(fx.vm->stage()->primarySlot()->isPlaying(), kPlayTimeoutMs);
        QCOMPARE(fx.vm->stage()->primarySlot()->channelID(), std::optional(shown));
        QVERIFY(!fx.vm->stage()->primarySlot()->isMuted());

        fx.vm->multiview()->expandSlotToSingle(1); // nothing in the single layout
        QCOMPARE(fx.vm->multiview()->multiviewLayout(), MultiviewLayout::single);
    }

    // A web page in a tile becomes the main stage's web broadcast with the
    // tile's title; a world stream tile comes back from its first stream.
    void expandWebAndWorldTiles_data()
    {
        QTest::addColumn<bool>("web");
        QTest::newRow("web page") << true;
        QTest::newRow("world stream 1") << false;
    }

    void expandWebAndWorldTiles()
    {
        QFETCH(bool, web);
        const QList<TVChannel> channels{iptv(u"A"_s, station(1)), iptv(u"B"_s, station(2))};
        Fixture fx(library(channels, channels.first().id));
        fx.vm->storeLanguage(NimbLanguage::en);
        fx.vm->stage()->primarySlot()->setChannelID(channels.first().id);
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
        const QUrl page(u"https://tv.example.invalid/live"_s);
        // The tile below starts at stream index 1, which is station 4. After the expansion the
        // stage must be at index 0 with station 3, so the two differ and a kept index would be
        // noticed.
        const WorldIPTVChannel w = world(u"w"_s, u"World"_s, u"TR"_s, {station(3), station(4)});
        if (web)
            fx.vm->multiview()->assignOfficialWebBroadcast(page, 2);
        else
            fx.vm->multiview()->assignWorldChannel(w, 2, 1);
        fx.vm->multiview()->expandSlotToSingle(2);
        QCOMPARE(fx.vm->multiview()->multiviewLayout(), MultiviewLayout::single);
        QVERIFY(fx.vm->multiview()->multiviewWebURLs().isEmpty());
        if (web) {
            QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), std::optional(page));
            // No title was given with the page, so the tile's fallback name is used, counted from
            // 1: slot 2 is "Screen 3".
            QCOMPARE(fx.vm->stage()->activeWebBroadcastTitle(), std::optional(u"Screen 3"_s));
            // The page replaces the stage's stream; an address left here would mean that the old
            // channel is still on the player.
            QVERIFY(!fx.vm->stage()->primarySlot()->currentStreamURL());
            return;
        }
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"w"_s);
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 0);
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(station(3))));
    }

    // A page expanded from a tile replaces the stage's channel: a reconnect of
    // that channel already waiting must not take the page back.
    void expandedWebPageOutlivesAWaitingReconnect()
    {
        const QList<TVChannel> channels = lettered();
        Fixture fx(library(channels, channels.first().id));
        fx.vm->storeLanguage(NimbLanguage::en);
        // Tuned for real, unlike the tests that only set the channel on the player: the closed
        // address has to fail so that a reconnect gets scheduled.
        fx.vm->stage()->tuneChannel(channels.first().id);
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
        // The toast is the sign that a reconnect is waiting. Expanding earlier could miss the case
        // under test. The text searched for is English, which is why the language is stored first.
        QTRY_VERIFY_WITH_TIMEOUT(fx.vm->toastMessage().value_or(QString()).contains(u"reconnecting"_s), kPlayTimeoutMs);
        const QUrl page(u"https://tv.example.invalid/live"_s);
        fx.vm->multiview()->assignOfficialWebBroadcast(page, 2);
        fx.vm->multiview()->expandSlotToSingle(2);
        QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), std::optional(page));
        // The retry waiting now was due at most 4 s after its failure; give it
        // longer than that to show itself.
        QTest::qWait(6000);
        // A reconnect that still fired would take the page away, hand the stage an address or
        // start tuning, so all three are checked.
        QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), std::optional(page));
        QVERIFY(!fx.vm->stage()->primarySlot()->currentStreamURL());
        QVERIFY(!fx.vm->stage()->isTuning());
    }

    // Titles, live badges and the slot number of a channel.
    void titlesAndBadges_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("live");

        const QString tr = WorldIPTVCountryHelper::flag(u"TR"_s), globe = WorldIPTVCountryHelper::flag(u"INT"_s);
        // This setup name matches none of the branches in the test, so the stage has neither a
        // channel of its own nor a world channel. The title then comes from the active channel,
        // the seventh, News.
        QTest::newRow("main stage falls back to the active channel")
            << u"stage without id"_s << 0 << u"en"_s << u"CH 07 · News"_s << false;
        QTest::newRow("main stage world channel") << u"stage world TR"_s << 0 << u"en"_s << tr + u" Dünya"_s << true;
        QTest::newRow("tile world channel") << u"tile world TR"_s << 2 << u"en"_s << tr + u" Dünya"_s << true;
        QTest::newRow("tile world channel without a country")
            << u"tile world INT"_s << 2 << u"en"_s << globe + u" Dünya"_s << true;
        // Slot 3 is shown as 4, since titles count from 1 and the main stage is the first screen.
        QTest::newRow("empty fourth tile") << u"tile empty"_s << 3 << u"en"_s << u"Screen 4"_s << false;
        QTest::newRow("empty fourth tile, Turkish") << u"tile empty"_s << 3 << u"tr"_s << u"Ekran 4"_s << false;
        QTest::newRow("topic channel, current programme live")
            << u"tile topic live"_s << 1 << u"en"_s << u"CH 08 · Topic"_s << true;
        QTest::newRow("topic channel, current programme on demand")
            << u"tile topic vod"_s << 1 << u"en"_s << u"CH 08 · Topic"_s << false;
    }

    void titlesAndBadges()
    {
        QFETCH(QString, setup);
        QFETCH(int, slot);
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(bool, live);
        QList<TVChannel> channels;
        for (int n = 1; n <= 6; ++n)
            channels << iptv(u"Ch%1"_s.arg(n), closed(u"t%1"_s.arg(n)));
        channels << channel(u"News"_s, TVChannelSourceKind::youtubeInterest, {}, u"news"_s);
        const bool topicLive = setup == u"tile topic live"_s;
        channels << channel(u"Topic"_s, TVChannelSourceKind::youtubeInterest, {program(u"p"_s, topicLive)}, u"t"_s);
        // Numbers follow the position in the list, counted from 1, so News gets 7 and Topic 8; the
        // expected titles CH 07 and CH 08 depend on this order.
        for (qsizetype i = 0; i < channels.size(); ++i)
            channels[i].channelNumber = int(i + 1);
        Fixture fx(library(channels, channels.at(6).id));
        fx.vm->storeLanguage(*NimbLanguage::fromRawValue(language));
        // The layout is stored and the tiles are put in by hand, because setMultiviewLayout would
        // fill them with channels and the empty-tile rows would have nothing to show.
        fx.vm->multiview()->storeMultiviewLayout(MultiviewLayout::quad);
        QList<TVSlotPlayer *> tiles;
        for (int id = 1; id <= 3; ++id)
            tiles << new TVSlotPlayer(id, gst_element_factory_make("fakesink", nullptr), nullptr, fx.vm.get());
        fx.vm->multiview()->setMultiviewSlots(tiles);
        // Needs no streams because nothing is played; the title and badge come from the name, the
        // country and the fact that it is a world channel.
        const WorldIPTVChannel dunya = world(u"d"_s, u"Dünya"_s, setup.endsWith(u"INT"_s) ? u"INT"_s : u"TR"_s, {});
        if (setup == u"stage world TR"_s)
            fx.vm->stage()->setActiveWorldChannel(dunya);
        if (setup.startsWith(u"tile world"_s))
            fx.vm->multiview()->setMultiviewWorldChannels({{slot, dunya}});
        if (setup.startsWith(u"tile topic"_s))
            fx.vm->multiview()->slotPlayer(slot)->setChannelID(channels.last().id);

        QCOMPARE(fx.vm->multiview()->displayTitleForSlot(slot), title);
        QCOMPARE(fx.vm->multiview()->isSlotShowingLiveBadgeForSlot(slot), live);
    }

    // The number of the first visible slot that plays a channel.
    void slotNumbers()
    {
        const QList<TVChannel> channels{iptv(u"A"_s, closed(u"a"_s)), iptv(u"B"_s, closed(u"b"_s)),
                                        iptv(u"C"_s, closed(u"c"_s))};
        Fixture fx(library(channels, channels.first().id));
        fx.vm->stage()->primarySlot()->setChannelID(channels.first().id);
        // Without a wall there are no slot numbers, not even for the channel on the stage.
        QCOMPARE(fx.vm->multiview()->multiviewSlotNumber(channels.first().id), std::nullopt); // single
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
        QCOMPARE(fx.vm->multiview()->multiviewSlotNumber(channels.first().id), std::optional(1));
        fx.vm->multiview()->assignChannel(channels.at(2).id, 2);
        fx.vm->multiview()->assignChannel(channels.at(2).id, 3);
        // C plays in slots 2 and 3. The lower slot wins and numbers count from 1, so the answer is
        // 3.
        QCOMPARE(fx.vm->multiview()->multiviewSlotNumber(channels.at(2).id), std::optional(3));
        QCOMPARE(fx.vm->multiview()->multiviewSlotNumber(QUuid::createUuid()), std::nullopt);
    }

    // The sidebar's slot badges and highlighted row follow every tile, after
    // every step: a layout change and the tiles it fills, a channel given to
    // a tile, a tile's zap, focus, a tile cleared for a web page, a tune on
    // the stage. Steps: "quad", "dual", "single", "assign <channel> <slot>",
    // "zap <slot> <delta>", "focus <slot>", "page <slot>", "tune <channel>".
    void sidebarMarksFollowEveryTile_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("marks");
        QTest::newRow("quad fills three tiles") << QStringList{u"quad"_s} << u"A:E1* B:E2 C:E3 D:E4 E:-"_s;
        QTest::newRow("a tile takes a channel") << QStringList{u"quad"_s, u"assign E 1"_s}
                                                << u"A:E1* B:- C:E3 D:E4 E:E2"_s;
        QTest::newRow("a channel in two tiles keeps the first")
            << QStringList{u"quad"_s, u"assign D 1"_s} << u"A:E1* B:- C:E3 D:E2 E:-"_s;
        QTest::newRow("focus on the second tile of a channel in two")
            << QStringList{u"quad"_s, u"assign D 1"_s, u"focus 3"_s} << u"A:E1 B:- C:E3 D:E4* E:-"_s;
        // C moves forward in tile 2. D is already in tile 3 and is passed over, so the tile lands
        // on E.
        QTest::newRow("a tile zaps") << QStringList{u"quad"_s, u"zap 2 1"_s} << u"A:E1* B:E2 C:- D:E4 E:E3"_s;
        QTest::newRow("focus on a tile") << QStringList{u"quad"_s, u"focus 2"_s} << u"A:E1 B:E2 C:E3* D:E4 E:-"_s;
        QTest::newRow("a focused tile zaps") << QStringList{u"quad"_s, u"focus 3"_s, u"zap 3 1"_s}
                                             << u"A:E1 B:E2 C:E3 D:- E:E4*"_s;
        QTest::newRow("a tile cleared for a page") << QStringList{u"quad"_s, u"page 3"_s}
                                                   << u"A:E1* B:E2 C:E3 D:- E:-"_s;
        // Focus 3 does not exist in dual, so it moves to slot 1, where B plays. C and D lose their
        // badges together with their tiles.
        QTest::newRow("quad to dual keeps focus on a tile left")
            << QStringList{u"quad"_s, u"focus 3"_s, u"dual"_s} << u"A:E1 B:E2* C:- D:- E:-"_s;
        QTest::newRow("dual to quad fills the new tiles") << QStringList{u"dual"_s, u"quad"_s}
                                                          << u"A:E1* B:E2 C:E3 D:E4 E:-"_s;
        // The single stage shows no badges, but the active channel A stays highlighted although a
        // tile had the focus before.
        QTest::newRow("back to single") << QStringList{u"quad"_s, u"focus 1"_s, u"single"_s}
                                        << u"A:-* B:- C:- D:- E:-"_s;
        QTest::newRow("the stage tunes in a wall") << QStringList{u"quad"_s, u"tune E"_s}
                                                   << u"A:- B:E2 C:E3 D:E4 E:E1*"_s;
    }

    void sidebarMarksFollowEveryTile()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, marks);
        const QList<TVChannel> channels = lettered();
        Fixture fx(library(channels, channels.first().id));
        NimbTVViewModel &vm = *fx.vm;
        // Checks the model's own signals and indexes on each change during the steps and reports a
        // broken rule as a test failure, so it must live as long as the steps run.
        QAbstractItemModelTester tester(vm.channelsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.stage()->primarySlot()->setChannelID(channels.first().id);
        // An unknown name gives a null ID, which belongs to no channel in the library.
        const auto idOf = [&](const QString &name) {
            for (const TVChannel &c : std::as_const(channels))
                if (c.name == name)
                    return c.id;
            return QUuid();
        };
        for (const QString &step : std::as_const(steps)) {
            const QStringList words = step.split(u' ');
            const QString verb = words.first();
            // Layout names are tried first. The other verbs are no layouts, so they give no value
            // here and fall through to the branches below.
            if (const auto layout = multiviewLayoutFromRaw(verb))
                vm.multiview()->setMultiviewLayout(*layout);
            else if (verb == u"assign"_s)
                vm.multiview()->assignChannel(idOf(words.at(1)), words.at(2).toInt());
            else if (verb == u"zap"_s)
                vm.multiview()->zapMultiviewSlot(words.at(1).toInt(), words.at(2).toInt());
            else if (verb == u"focus"_s)
                vm.multiview()->focusMultiviewSlot(words.at(1).toInt());
            else if (verb == u"page"_s)
                vm.multiview()->assignOfficialWebBroadcast(QUrl(u"http://127.0.0.1:9/page.html"_s),
                                                           words.at(1).toInt());
            else if (verb == u"tune"_s)
                vm.stage()->tuneChannel(idOf(words.at(1)));
            else
                QFAIL(qPrintable(u"unknown step "_s + step));
            // Compared after each step and not just at the end, since a later step may refresh the
            // whole list and hide a row that was stale in between.
            QVERIFY2(sidebarMarks(vm) == marksOfThePlayers(vm),
                     qPrintable(u"after \"%1\": the list shows %2, the players %3"_s.arg(step, sidebarMarks(vm),
                                                                                          marksOfThePlayers(vm))));
        }
        // The step check shows only that the list and the players agree; this one shows that both
        // are right.
        QCOMPARE(sidebarMarks(vm), marks);
    }

    // Zapping a tile skips channels other tiles show; a slot number beyond
    // the layout zaps the last tile.
    void zapTile()
    {
        QList<TVChannel> channels;
        for (const QString &name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
            channels << iptv(name, closed(name));
        Fixture fx(library(channels, channels.first().id));
        fx.vm->stage()->primarySlot()->setChannelID(channels.first().id);
        fx.vm->multiview()->setMultiviewLayout(MultiviewLayout::dual);
        QCOMPARE(slotNames(*fx.vm), QStringList{u"B"_s});
        // Dual has a single tile, slot 1, so 5 is brought back to it. B moves forward to C.
        fx.vm->multiview()->zapMultiviewSlot(5, 1);
        QCOMPARE(slotNames(*fx.vm), QStringList{u"C"_s});
        fx.vm->multiview()->zapMultiviewSlot(1, -1);
        QCOMPARE(slotNames(*fx.vm), QStringList{u"B"_s});
        // Going back from B reaches A, which the stage shows, so it is skipped and the search
        // wraps around to D at the end of the list.
        fx.vm->multiview()->zapMultiviewSlot(1, -1); // A is on the main stage
        QCOMPARE(slotNames(*fx.vm), QStringList{u"D"_s});
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelMultiview)
#include "tst_view_model_multiview.moc"
