// Channel imports on the view model: a playlist from a server, a file or text
// into the active profile, its toasts, and typed topics.

#include "ViewModelOpsFixture.h"
#include "TVLibraryController.h"

#include "NimbTVError.h"
#include "TVChromeUIState.h"
#include "TVPlaylistImport.h"
#include "NimbOutsideText.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbPlaylistFixtures.h>
#include <NimbTestMain.h>

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using Server = NimbLoopbackHttpServer;

namespace {

const QByteArray kThreeChannels = nimbThreeChannelPlaylist;

} // namespace

class TestViewModelImports : public QObject
{
    Q_OBJECT

private slots:
    void importFromServerThenFileAddsNothingNew_data();
    void importFromServerThenFileAddsNothingNew();
    void importKeepsWhatIsPlaying();
    void largeFileArrivesWithoutHoldingTheWindow();
    void importFailuresLeaveTheLibraryAlone_data();
    void importFailuresLeaveTheLibraryAlone();
    void importErrorInTurkish();
    void damagedUTF8IsImportedAndCounted_data();
    void damagedUTF8IsImportedAndCounted();
    void overlongTextsAreCutWhereTheListIsRead();
    void addChannelsFromText();
    void addChannelsWithoutTheTool();
};

// ---------------------------------------------------------------------------
// On the view model

void TestViewModelImports::importFromServerThenFileAddsNothingNew_data()
{
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QString>("nothingNew");
    QTest::newRow("English") << NimbLanguage(NimbLanguage::en) << u"No new channels: all 3 are already in the list."_s;
    QTest::newRow("Turkish") << NimbLanguage(NimbLanguage::tr) << u"Yeni kanal yok: 3 kanalın tümü zaten listede."_s;
}

void TestViewModelImports::importFromServerThenFileAddsNothingNew()
{
    QFETCH(NimbLanguage, language);
    QFETCH(QString, nothingNew);
    Server server;
    QVERIFY(server.listen());
    server.route(u"/list.m3u"_s, Server::Response::ok(kThreeChannels, "audio/x-mpegurl"));
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::en);

    fx.vm->library()->importM3UFromURLString(u"  "_s + server.url(u"/list.m3u"_s).toString() + u"\n"_s);
    QVERIFY(fx.vm->isRefreshingGuide());
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 10000);
    QCOMPARE(fx.toastShown(u"Imported 3 live IPTV channels."_s), std::optional<bool>(false));
    QCOMPARE(ops::names(fx.channels()), (QStringList{u"One"_s, u"Two"_s, u"Three"_s}));
    QCOMPARE(ops::names(fx.savedChannels()), (QStringList{u"One"_s, u"Two"_s, u"Three"_s}));
    QCOMPARE(fx.savedChannels().at(2).channelNumber, 3);
    // The profile had no active channel: the first new one is tuned.
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(fx.channels().first().id));

    // The same list again, from a file: nothing new, and the toast says so.
    const QString path = fx.dir.filePath(u"same.m3u8"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kThreeChannels);
    file.close();
    const QList<TVChannel> before = fx.channels();
    fx.vm->setLanguage(language);
    // The answer is on screen when the call returns: the tuned channel's own
    // failure, which follows within milliseconds, has not replaced it yet.
    fx.vm->library()->importM3UFile(QUrl::fromLocalFile(path));
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(nothingNew));
    QVERIFY(!fx.vm->toastIsError());
    QCOMPARE(fx.channels(), before);
    QCOMPARE(fx.savedChannels().size(), 3);
}

void TestViewModelImports::importKeepsWhatIsPlaying()
{
    const TVChannel playing = ops::channel(u"Playing"_s);
    ops::Fixture fx(ops::library({playing}, playing.id));
    fx.vm->setLanguage(NimbLanguage::en);
    fx.vm->library()->importM3UContent(QString::fromUtf8(kThreeChannels));
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Imported 3 live IPTV channels."_s));
    QCOMPARE(ops::names(fx.savedChannels()), (QStringList{u"Playing"_s, u"One"_s, u"Two"_s, u"Three"_s}));
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(playing.id));
    QCOMPARE(fx.vm->library()->activeProfile().lastChannelID, std::nullopt);
}

// A list past the background size is read on a worker: the call returns before
// anything changed, and the channels and the toast come once it is read. A file
// the user chose is not held to the download's cap, whatever its size.
void TestViewModelImports::largeFileArrivesWithoutHoldingTheWindow()
{
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::en);
    fx.vm->library()->setPlaylistDownloadLimits(400, 64 * 1024);
    QByteArray playlist = "#EXTM3U\n";
    for (int i = 0; playlist.size() <= TVPlaylistImport::backgroundBytes; ++i) {
        const QByteArray n = QByteArray::number(i);
        playlist += "#EXTINF:-1 group-title=\"Group " + QByteArray::number(i % 9) + "\",Channel " + n
            + "\nhttp://127.0.0.1:9/live/" + n + ".m3u8\n";
    }
    const QString path = fx.dir.filePath(u"large.m3u"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(playlist);
    file.close();

    fx.vm->library()->importM3UFile(QUrl::fromLocalFile(path));
    QVERIFY(!fx.vm->toastMessage());
    QVERIFY(fx.channels().isEmpty());
    // The toasts seen, not the one up now: the first new channel is tuned
    // right after, and its closed port may already have said so.
    QTRY_VERIFY_WITH_TIMEOUT(fx.toastShown(u"Imported 2000 live IPTV channels."_s), 20000);
    QCOMPARE(fx.toastShown(u"Imported 2000 live IPTV channels."_s), std::optional<bool>(false));
    QCOMPARE(fx.savedChannels().size(), 2000);
    QCOMPARE(fx.channels().last().name, u"Channel 1999"_s);
}

void TestViewModelImports::importFailuresLeaveTheLibraryAlone_data()
{
    QTest::addColumn<QString>("how");     // "url", "file" or "text"
    QTest::addColumn<QString>("input");   // path on the server, file contents or text
    QTest::addColumn<QString>("message"); // the toast starts with this

    const QString download = u"Could not download M3U playlist. "_s;
    QTest::newRow("file address") << u"typed"_s << u"file:///etc/hostname"_s << u"Enter a valid http(s) M3U URL."_s;
    QTest::newRow("ftp address") << u"typed"_s << u"ftp://127.0.0.1/list.m3u"_s << u"Enter a valid http(s) M3U URL."_s;
    QTest::newRow("no scheme") << u"typed"_s << u"127.0.0.1/list.m3u"_s << u"Enter a valid http(s) M3U URL."_s;
    QTest::newRow("404") << u"url"_s << u"/missing.m3u"_s << download + u"The server answered with HTTP 404."_s;
    QTest::newRow("oversized") << u"url"_s << u"/huge.m3u"_s << download + u"The playlist is larger than 1 MB."_s;
    QTest::newRow("slow server") << u"url"_s << u"/slow.m3u"_s << download + u"The server did not send the playlist in time."_s;
    QTest::newRow("error page body") << u"url"_s << u"/error.m3u"_s << download + u"The server answered with HTTP 500."_s;
    QTest::newRow("not a channel list") << u"text"_s << u"#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nhttp://127.0.0.1:9/seg1.ts\n"_s
                                        << u"No valid IPTV channels found in M3U file."_s;
    QTest::newRow("missing file") << u"file"_s << QString() << u"Could not read M3U playlist file."_s;
}

void TestViewModelImports::importFailuresLeaveTheLibraryAlone()
{
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, message);

    Server server;
    QVERIFY(server.listen());
    server.route(u"/missing.m3u"_s, Server::Response::withStatus(404, kThreeChannels));
    server.route(u"/error.m3u"_s, Server::Response::withStatus(500, kThreeChannels));
    server.route(u"/huge.m3u"_s, Server::Response::ok(kThreeChannels + QByteArray(2 * 1024 * 1024, '#')));
    Server::Response slow = Server::Response::ok(kThreeChannels);
    slow.delayMs = 4000;
    server.route(u"/slow.m3u"_s, slow);

    const TVChannel existing = ops::channel(u"Existing"_s);
    ops::Fixture fx(ops::library({existing}));
    fx.vm->setLanguage(NimbLanguage::en);
    fx.vm->library()->setPlaylistDownloadLimits(400, 1024 * 1024);

    if (how == u"typed") {
        fx.vm->library()->importM3UFromURLString(input);
        QVERIFY(!fx.vm->isRefreshingGuide());
    } else if (how == u"url") {
        fx.vm->library()->importM3UFromURLString(server.url(input).toString());
        QVERIFY(fx.vm->isRefreshingGuide());
        QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 3000);
    } else if (how == u"file") {
        const QString path = fx.dir.filePath(u"list.m3u"_s);
        if (!input.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#EXTM3U\n#EXTINF:-1,Caf" + input.toLatin1() + "\nhttp://127.0.0.1:9/cafe.m3u8\n");
        }
        fx.vm->library()->importM3UFile(QUrl::fromLocalFile(path));
        QTRY_VERIFY(!fx.vm->library()->isImportingPlaylistFiles());
    } else {
        fx.vm->library()->importM3UContent(input);
    }
    QVERIFY(fx.vm->toastMessage());
    QCOMPARE(*fx.vm->toastMessage(), message);
    QVERIFY(fx.vm->toastIsError());
    if (how == u"url") {
        // A failed download is logged with its reason and the server, never the path or query.
        const QString reason = message.mid(message.indexOf(u". "_s) + 2);
        const QString line = u"Playlist download from http://127.0.0.1:%1 failed: %2"_s.arg(server.port()).arg(reason);
        QVERIFY2(ops::loggedWarning(*fx.vm, line), qPrintable(line));
    }
    QCOMPARE(ops::names(fx.channels()), QStringList{u"Existing"_s});
    QCOMPARE(ops::names(fx.savedChannels()), QStringList{u"Existing"_s});
}

void TestViewModelImports::importErrorInTurkish()
{
    Server server;
    QVERIFY(server.listen());
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::tr);
    fx.vm->library()->importM3UFromURLString(server.url(u"/nothing-here.m3u"_s).toString());
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 10000);
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"M3U listesi indirilemedi. Sunucu HTTP 404 ile yanıt verdi."_s));
    fx.vm->setLanguage(NimbLanguage::en);
}

void TestViewModelImports::damagedUTF8IsImportedAndCounted_data()
{
    QTest::addColumn<QString>("how"); // "file" or "url"
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("toast");

    // Two Latin-1 letters on two lines among good ones: every channel comes in.
    QTest::newRow("file, one line") << u"file"_s << int(NimbLanguage::en)
                                    << u"Imported 3 live IPTV channels. 1 line was not valid UTF-8; its unreadable "
                                       "characters show as \uFFFD."_s;
    QTest::newRow("download, two lines, Turkish")
        << u"url"_s << int(NimbLanguage::tr)
        << u"3 canlı IPTV kanalı eklendi. 2 satır geçerli UTF-8 değildi; okunamayan karakterler \uFFFD olarak "
           "görünüyor."_s;
}

void TestViewModelImports::damagedUTF8IsImportedAndCounted()
{
    QFETCH(QString, how);
    QFETCH(int, language);
    QFETCH(QString, toast);

    QByteArray playlist = kThreeChannels;
    playlist.replace(",One\n", ",Caf\xE9 One\n");
    if (how == u"url")
        playlist.replace(",Three\n", ",Three \xFF\n");
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage(NimbLanguage::Code(language)));
    Server server;
    QVERIFY(server.listen());
    server.route(u"/list.m3u"_s, Server::Response::ok(playlist, "audio/x-mpegurl"));
    if (how == u"file") {
        const QString path = fx.dir.filePath(u"latin1.m3u"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(playlist);
        file.close();
        fx.vm->library()->importM3UFile(QUrl::fromLocalFile(path));
        QTRY_VERIFY(!fx.vm->library()->isImportingPlaylistFiles());
    } else {
        fx.vm->library()->importM3UFromURLString(server.url(u"/list.m3u"_s).toString());
        QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 10000);
    }
    QCOMPARE(fx.toastShown(toast), std::optional<bool>(false));
    const QStringList names = ops::names(fx.savedChannels());
    QCOMPARE(names.size(), 3);
    QCOMPARE(names.first(), u"Caf\uFFFD One"_s);
    fx.vm->setLanguage(NimbLanguage::en);
}

// A playlist whose info line carries a 100 MB name and a 10 MB group: the
// channel comes in with texts no longer than any real list needs, the toast
// counts what was cut, and neither the library nor its file ever holds more
// (a name of that size once rebuilt the search indexes for minutes and wrote
// a 210 MB library file).
void TestViewModelImports::overlongTextsAreCutWhereTheListIsRead()
{
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::en);
    const QString path = fx.dir.filePath(u"hostile.m3u"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#EXTM3U\n#EXTINF:-1 tvg-id=\"ok.tv\" group-title=\"");
        file.write(QByteArray(10 * 1024 * 1024, 'G'));
        file.write("\",Huge ");
        const QByteArray chunk(1024 * 1024, 'n');
        for (int i = 0; i < 100; ++i)
            file.write(chunk);
        file.write("\nhttp://127.0.0.1:9/huge.m3u8\n#EXTINF:-1,Plain\nhttp://127.0.0.1:9/plain.m3u8\n");
    }
    const qint64 before = QFileInfo(fx.libraryPath).size();
    fx.vm->library()->importM3UFile(QUrl::fromLocalFile(path));
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->library()->isImportingPlaylistFiles(), 120000);
    bool toldOfTheCut = false;
    for (const auto &toast : std::as_const(fx.shownToasts))
        toldOfTheCut = toldOfTheCut || (!toast.isError && toast.message.contains(u"overlong text"_s));
    QVERIFY2(toldOfTheCut, qPrintable(fx.shownToasts.isEmpty() ? u"no toast"_s : fx.shownToasts.last().message));
    const QList<TVChannel> saved = fx.savedChannels();
    QVERIFY(ops::names(saved).contains(u"Plain"_s));
    for (const TVChannel &channel : saved) {
        QVERIFY2(channel.name.size() <= NimbOutsideText::maxNameLength, qPrintable(QString::number(channel.name.size())));
        QVERIFY(channel.categoryGroup.size() <= NimbOutsideText::maxNameLength);
    }
    // The file grows by two channels, not by the texts that were cut.
    QVERIFY2(QFileInfo(fx.libraryPath).size() - before < 64 * 1024,
             qPrintable(QString::number(QFileInfo(fx.libraryPath).size())));
}

void TestViewModelImports::addChannelsFromText()
{
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::en);

    fx.vm->library()->addChannels(u" ; ,\n"_s, false, true);
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Enter a topic, live search, @channel, or stream URL."_s));
    QVERIFY(fx.vm->toastIsError());
    QVERIFY(fx.channels().isEmpty());

    // Stream addresses need no tool: added (a repeat in other letters counts once),
    // the first tuned, the rest filled in the background.
    fx.vm->library()->addChannels(u"http://127.0.0.1:9/a.m3u8, http://127.0.0.1:9/b.m3u8; http://127.0.0.1:9/A.m3u8, http://127.0.0.1:9/d.m3u8"_s, false, true);
    const QList<TVChannel> added = fx.channels();
    QCOMPARE(added.size(), 3);
    QVERIFY(fx.vm->chrome()->isRemoteVisible());
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(added.first().id));
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 10000);
    QCOMPARE(fx.savedChannels().size(), 3);

    // One resulting channel, not tuned: no background fill either.
    fx.vm->chrome()->setRemoteVisible(false);
    fx.vm->library()->addChannels(u"http://127.0.0.1:9/c.m3u8"_s, false, false);
    QCOMPARE(fx.channels().size(), 4);
    QVERIFY(!fx.vm->isRefreshingGuide());
    QVERIFY(!fx.vm->chrome()->isRemoteVisible());
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::optional<QUuid>(added.first().id));
}

void TestViewModelImports::addChannelsWithoutTheTool()
{
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::en);
    fx.vm->library()->addChannels(u"jazz, Jazz, @somehandle"_s, false, true);
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(NimbTVError::ytDlpUnavailable().description(NimbLanguage::en)));
    QVERIFY(fx.vm->toastIsError());
    // The channels stay added and saved; nothing is tuned.
    QCOMPARE(fx.savedChannels().size(), 2);
    QCOMPARE(fx.vm->library()->activeProfile().activeChannelID, std::nullopt);
    QVERIFY(!fx.vm->isRefreshingGuide());
}

NIMB_TEST_GUI_MAIN(TestViewModelImports)
#include "tst_view_model_imports.moc"
