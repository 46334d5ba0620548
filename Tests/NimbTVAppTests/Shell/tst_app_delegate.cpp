// The application delegate over the real engine services and a library file
// in a temporary folder: documents and links opened with the application,
// the question asked before outside content is added, the quit path and the
// synchronous library flush at teardown and session end.
#include "NimbLoopbackHttpServer.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVBundleDocument.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "TVChromeUIState.h"
#include "TVServicesController.h"
#include "TVSyncFolderWriter.h"
#include "NimbTestMain.h"
#include "PlaybackFixtures.h"
#include "TVProfileStore.h"
#include "TVRecorderService.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gst/gst.h>

namespace {

// Records each question; the test answers it when it chooses.
struct Questions
{
    // Grows in step with the replies list, so entry i here is the question that reply i answers.
    // Tests compare its size to tell how many questions have been asked so far.
    QStringList messages;
    // The reply functions are kept uncalled. A test can refuse, accept, answer after teardown, or
    // call one after the delegate has been destroyed, because this list owns the functions and not
    // the delegate.
    QList<std::function<void(bool)>> replies;
    // Gives the delegate a function that records the question and returns at once instead of
    // blocking on a dialog. It captures this object's address, so the object must stay where it is
    // for as long as a question can still be asked. The first string passed in is dropped, and
    // tests look at the message alone.
    NimbTVAppDelegate::ConfirmationPresenter presenter()
    {
        return [this](const QString &, const QString &message, std::function<void(bool)> reply) {
            messages << message;
            replies << std::move(reply);
        };
    }
};

// A file that cannot be opened reads as empty. A check that some text is absent therefore also
// holds while the library has not been written at all, which the session-end test relies on. The
// whole file is read afresh on each call, so the result shows what is on disk at that moment.
QByteArray libraryText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test builds its own delegate with its own library file, so channels added in one test do
// not show up in another. The temporary folder is shared by all of them and removed with this
// object. Where a test checks a result without a QTRY macro, the point is that the work is done
// when the call returns; the QTRY macros turn the event loop and are used where work finishes
// later.
class TestAppDelegate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the library folders and also the live-stream folders of the recording test. It is
    // raised before use and never reset, so the first folder gets 1 and no number comes back in
    // the same run.
    int m_counter = 0;

    // The caller owns the delegate. Passing a string pointer also hands back the library's path,
    // for tests that read the file themselves. The numbered folder is not created here, only
    // named.
    std::unique_ptr<NimbTVAppDelegate> makeDelegate(QString *libraryPath = nullptr)
    {
        const QString path = m_dir.filePath(QStringLiteral("lib%1/library.json").arg(++m_counter));
        if (libraryPath)
            *libraryPath = path;
        NimbTVAppDelegate::Options options;
        options.libraryPath = path;
        options.createVideoSurface = false;
        // A fakesink takes the video and discards it, so no window or display is involved.
        // GStreamer must already be initialised when this runs, which initTestCase sees to.
        options.primaryVideoSink = gst_element_factory_make("fakesink", nullptr);
        return std::make_unique<NimbTVAppDelegate>(options);
    }

    // Returns the full path, or an empty string when the file cannot be opened for writing. An
    // existing file of that name is replaced. Folders inside the name are not created, so a caller
    // that uses one has to make it first. The file closes when the function returns, so the bytes
    // are on disk before the path is used.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

private slots:
    // Qt Test runs this before the first test and skips the rest if it fails. GStreamer has to be
    // started here because makeDelegate creates an element, and without a valid temporary folder
    // no library path would make sense.
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY(m_dir.isValid());
    }

    // An empty topics column means that parsing must give no result at all; the live column is
    // then not looked at. The values in a row must come in the order of the columns.
    void deepLinkParsing_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("topics"); // empty: ignored
        QTest::addColumn<bool>("live");
        QTest::newRow("topics and live=1") << "nimbtv://add?topics=news&live=1" << "news" << true;
        // Only the value 1 is shown to force live. The link is still accepted here, with the flag
        // left off.
        QTest::newRow("live=true is not forcing") << "nimbtv://add?topics=news&live=true" << "news" << false;
        // Without the slashes, "add" is the URL's path and not its host. Together with the "x"
        // host in the next row this shows that the topics count and the word before the question
        // mark does not.
        QTest::newRow("no live") << "nimbtv:add?topics=a,b" << "a,b" << false;
        QTest::newRow("first topics wins") << "nimbtv://x?topics=one&topics=two" << "one" << false;
        // %20, %2C and %40 are a space, a comma and an at sign. The topics come back decoded, so
        // an encoded comma looks the same as the plain one in "a,b".
        QTest::newRow("encoded value") << "nimbtv://add?topics=world%20news%2C%40chan" << "world news,@chan" << false;
        QTest::newRow("empty topics") << "nimbtv://add?topics=&live=1" << "" << false;
        QTest::newRow("no topics") << "nimbtv://add?live=1" << "" << false;
    }
    void deepLinkParsing()
    {
        QFETCH(QString, link);
        QFETCH(QString, topics);
        QFETCH(bool, live);
        const auto parsed = NimbTVAppDelegate::parseDeepLink(QUrl(link));
        // Covers both outcomes in one comparison: a result must exist exactly when the row names
        // topics. The block below then runs only for accepted links, so it never reads an empty
        // optional.
        QCOMPARE(parsed.has_value(), !topics.isEmpty());
        if (parsed) {
            QCOMPARE(parsed->topics, topics);
            QCOMPARE(parsed->forceLive, live);
        }
    }

    // Sends the same link twice, refusing it first and accepting it second, and compares channel
    // counts with the one taken at the start. The final part checks that the accepted channel
    // reaches the file.
    void linkAddsChannelsOnlyAfterYes()
    {
        QString libraryPath;
        auto delegate = makeDelegate(&libraryPath);
        Questions questions;
        delegate->setConfirmationPresenter(questions.presenter());
        NimbTVViewModel *vm = delegate->viewModel();
        const int before = vm->library()->channelCount();
        // The stream address is percent-encoded so that its own colons and slashes travel inside
        // one topics value: %3A is a colon and %2F a slash. The question must show it decoded.
        const QUrl link(QStringLiteral("nimbtv://add?topics=http%3A%2F%2F127.0.0.1%3A9%2Flive.m3u8"));

        delegate->openUrls({link});
        // Checked without waiting, so for a link the question has to be asked before openUrls
        // returns. Packs differ: they are read first and ask later.
        QCOMPARE(questions.messages.size(), 1);
        QVERIFY(questions.messages.first().contains(QStringLiteral("http://127.0.0.1:9/live.m3u8")));
        QCOMPARE(vm->library()->channelCount(), before); // nothing before the answer
        questions.replies.first()(false);
        QCOMPARE(vm->library()->channelCount(), before);

        delegate->openUrls({link});
        // The earlier no is not remembered: opening the same link again brings a second question
        // with a reply of its own.
        QCOMPARE(questions.replies.size(), 2);
        questions.replies.last()(true);
        QCOMPARE(vm->library()->channelCount(), before + 1);

        // Teardown writes the library at once.
        delegate->applicationWillTerminate();
        // The file is read straight after teardown with no turn of the event loop in between. A
        // save that was merely scheduled would not be there yet.
        QVERIFY(libraryText(libraryPath).contains("127.0.0.1:9/live.m3u8"));
    }

    // The link carries a line break (%0A) and the override character U+202E (%E2%80%AE in UTF-8)
    // between two words. Either could change how the question reads to the user.
    void questionShowsOutsideTextSafely()
    {
        auto delegate = makeDelegate();
        Questions questions;
        delegate->setConfirmationPresenter(questions.presenter());
        // A right-to-left override would make "evil" read as "live".
        delegate->openUrls({QUrl(QStringLiteral("nimbtv://add?topics=news%0A%E2%80%AEevil"))});
        QCOMPARE(questions.messages.size(), 1);
        const QString message = questions.messages.first();
        // The line break and the override together end up as a single space: "news", two control
        // characters, "evil" becomes "news evil". The next check makes sure the override is gone
        // from the whole message, not just from this spot.
        QVERIFY(message.contains(QStringLiteral("news evil")));
        QVERIFY(!message.contains(QChar(0x202E)));
        questions.replies.first()(false);
    }

    // Neither link names a topic: the first has the key with no value, the second has only live=1.
    // The second also has its scheme in capitals, which QUrl turns into lower case. No wait is
    // needed, since link questions are asked before openUrls returns.
    void linkWithoutTopicsAsksNothing()
    {
        auto delegate = makeDelegate();
        Questions questions;
        delegate->setConfirmationPresenter(questions.presenter());
        delegate->openUrls({QUrl(QStringLiteral("nimbtv://add?topics=")), QUrl(QStringLiteral("NIMBTV://add?live=1"))});
        QVERIFY(questions.messages.isEmpty());
    }

    // The question is left open across teardown, and then answered yes at two moments: while the
    // delegate is shut down but still exists, and after it has been destroyed.
    void answerAfterTeardownDoesNothing()
    {
        auto delegate = makeDelegate();
        Questions questions;
        delegate->setConfirmationPresenter(questions.presenter());
        const int before = delegate->viewModel()->library()->channelCount();
        delegate->openUrls({QUrl(QStringLiteral("nimbtv://add?topics=http%3A%2F%2F127.0.0.1%3A9%2Fa.m3u8"))});
        delegate->applicationWillTerminate();
        questions.replies.first()(true);
        QCOMPARE(delegate->viewModel()->library()->channelCount(), before);
        // The reply is still owned by the questions object, so it outlives the delegate it came
        // from. It must notice by itself that the delegate is gone.
        delegate.reset();
        questions.replies.first()(true); // the delegate is gone: no crash, no effect
    }

    // Opens four addresses at once of which only the last is a usable playlist. It comes after the
    // missing one on purpose, so that a failure that stopped the run would leave the count
    // unchanged.
    void playlistDocuments()
    {
        auto delegate = makeDelegate();
        Questions questions;
        delegate->setConfirmationPresenter(questions.presenter());
        NimbTVViewModel *vm = delegate->viewModel();
        const int before = vm->library()->channelCount();
        // The extension is in capitals, so recognising playlists by name must ignore case. Its two
        // entries are the only source of the two channels expected below.
        const QString playlist = writeFile(QStringLiteral("Capital.M3U8"),
                                           "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.m3u8\n"
                                           "#EXTINF:-1,Two\nhttp://127.0.0.1:9/two.m3u8\n");
        // Valid playlist text under a .txt name. If the content alone decided, a third channel
        // would appear and the count below would be three higher instead of two.
        const QString text = writeFile(QStringLiteral("notes.txt"), "#EXTM3U\n#EXTINF:-1,Three\nhttp://127.0.0.1:9/3\n");
        const QString missing = m_dir.filePath(QStringLiteral("gone.m3u"));

        delegate->openUrls({QUrl::fromLocalFile(text), QUrl(QStringLiteral("ftp://127.0.0.1:9/x.m3u")),
                            QUrl::fromLocalFile(missing), QUrl::fromLocalFile(playlist)});
        // The unreadable file is reported, the others are still handled.
        QTRY_COMPARE(vm->library()->channelCount(), before + 2);
        QVERIFY(questions.messages.isEmpty()); // a playlist the user opened needs no question
        // Just some toast is asked for here, because importing the good playlist can also put up a
        // message. The missing file is opened once more on its own below, so that the exact text
        // can be compared.
        QTRY_VERIFY(!vm->toastMessageQml().isEmpty());
        delegate->openUrls({QUrl::fromLocalFile(missing)});
        QTRY_COMPARE(vm->toastMessageQml(), QStringLiteral("Could not read M3U playlist file."));
        QVERIFY(vm->toastIsError());
        QCOMPARE(vm->library()->channelCount(), before + 2);
    }

    // A thousand playlists opened at once (a launch's command line, or one
    // handed over): all come in, while the event loop keeps turning in between
    // (a probe that re-posts itself sees the import at several stages), and the
    // import ends with nothing left waiting.
    void thousandDocumentsImportWhileTheLoopTurns()
    {
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        const int before = vm->library()->channelCount();
        QList<QUrl> documents;
        // writeFile does not create folders, so this one must exist before the loop starts.
        QDir().mkpath(m_dir.filePath(QStringLiteral("thousand")));
        // Each file holds one channel and leaves out the #EXTM3U header line, so 1000 files give
        // 1000 channels. The number in the name also lets the order be checked at the end.
        for (int i = 0; i < 1000; ++i)
            documents << QUrl::fromLocalFile(
                writeFile(QStringLiteral("thousand/list-%1.m3u").arg(i),
                          "#EXTINF:-1,Doc " + QByteArray::number(i) + "\nhttp://127.0.0.1:9/doc/"
                              + QByteArray::number(i) + ".m3u8\n"));

        // Holds the different channel counts seen while the import is running. Being a set, it
        // does not grow when the probe runs many times between two additions.
        QSet<int> countsSeenWhileImporting;
        bool probing = true;
        bool probeEnded = false;
        // Posts itself again through the event loop instead of looping, so it runs only when the
        // import lets the loop turn. It captures local variables by reference, which is why the
        // test has to see it finish before returning.
        std::function<void()> probe = [&] {
            if (vm->library()->isImportingPlaylistFiles())
                countsSeenWhileImporting << vm->library()->channelCount();
            // Clearing the flag does not cancel a call that is already queued. That last call
            // lands in the other branch, posts nothing more and reports that the chain is over.
            if (probing)
                QMetaObject::invokeMethod(vm, probe, Qt::QueuedConnection);
            else
                probeEnded = true;
        };
        delegate->openUrls(documents);
        QMetaObject::invokeMethod(vm, probe, Qt::QueuedConnection);
        // The wait is what turns the event loop, so both the import and the probe make progress
        // here. The limit of 120000 ms leaves room for slow machines.
        QTRY_COMPARE_WITH_TIMEOUT(vm->library()->channelCount(), before + 1000, 120000);
        QTRY_VERIFY(!vm->library()->isImportingPlaylistFiles());
        probing = false;
        QTRY_VERIFY(probeEnded); // no probe is left to run after the test
        QCOMPARE(vm->library()->pendingPlaylistFiles(), 0);
        // Two different counts prove that the probe ran both before and after some channel was
        // added with the import still under way. An import that held the event loop from start to
        // end could not produce them.
        QVERIFY2(countsSeenWhileImporting.size() >= 2,
                 qPrintable(QStringLiteral("the loop turned at %1 stages of the import").arg(countsSeenWhileImporting.size())));
        // In the order given.
        const QList<TVChannel> channels = vm->library()->activeProfile().channels;
        // New channels go to the end of the profile, so the index equal to the old count is the
        // first one added. If there were none before, Doc 0 is at index 0 and Doc 999 at index
        // 999.
        QCOMPARE(channels.at(before).name, QStringLiteral("Doc 0"));
        QCOMPARE(channels.last().name, QStringLiteral("Doc 999"));
    }

    // One address answers with a channel list and the other with a 404, both from a server on this
    // machine. A failed download must say why and leave the channels as they were.
    void playlistAddressesAreDownloaded()
    {
        NimbLoopbackHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/list.m3u8"),
                     NimbLoopbackHttpServer::Response::ok("#EXTM3U\n#EXTINF:-1,Far One\nhttp://127.0.0.1:9/f1.m3u8\n"
                                                          "#EXTINF:-1,Far Two\nhttp://127.0.0.1:9/f2.m3u8\n",
                                                          "audio/x-mpegurl"));
        server.route(QStringLiteral("/gone.m3u8"), NimbLoopbackHttpServer::Response::withStatus(404));
        auto delegate = makeDelegate();
        Questions questions;
        delegate->setConfirmationPresenter(questions.presenter());
        NimbTVViewModel *vm = delegate->viewModel();
        const int before = vm->library()->channelCount();

        delegate->openUrls({server.url(QStringLiteral("/list.m3u8"))});
        QTRY_COMPARE_WITH_TIMEOUT(vm->library()->channelCount(), before + 2, 10000);
        QVERIFY(questions.messages.isEmpty()); // the user named the address on the command line

        // The imported channel's own stream fails too (nothing listens there);
        // its toast may come before or after the one looked for.
        QStringList shown;
        // Keeps each toast as it appears. Looking only at the current one could miss the message,
        // because a later toast takes its place.
        const QMetaObject::Connection watch = connect(vm, &NimbTVViewModel::toastMessageChanged, vm, [&] {
            if (vm->toastMessage())
                shown << *vm->toastMessage();
        });
        // The connection writes to a local list that is destroyed before the delegate is.
        // Disconnecting first, also when a check fails and leaves the function early, keeps a
        // toast during teardown from reaching a dead list.
        const auto unwatch = qScopeGuard([&] { disconnect(watch); });
        delegate->openUrls({server.url(QStringLiteral("/gone.m3u8"))});
        QTRY_VERIFY_WITH_TIMEOUT(
            shown.contains(QStringLiteral("Could not open the address. The server answered with HTTP 404.")), 10000);
        QCOMPARE(vm->library()->channelCount(), before + 2);
    }

    // Each row pairs an address with what the server sends and the channels that must result.
    // Channel lists and HLS playlists share the #EXTM3U header, so the lines after it have to tell
    // them apart.
    void commandLineAddresses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("endless"); // announces far more than it sends
        QTest::addColumn<QStringList>("names"); // the channels added
        QTest::addColumn<bool>("stream"); // one channel playing the address itself
        QTest::newRow("channel list") << "/list.m3u"
                                      << QByteArray("#EXTM3U\n#EXTINF:-1,Far One\nhttp://127.0.0.1:9/f1.m3u8\n"
                                                    "#EXTINF:-1,Far Two\nhttp://127.0.0.1:9/f2.m3u8\n")
                                      << QByteArray("audio/x-mpegurl") << false << QStringList{"Far One", "Far Two"}
                                      << false;
        QTest::newRow("HLS media playlist") << "/live/index.m3u8"
                                            << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                                                          "#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:2.0,\nseg7.ts\n"
                                                          "#EXTINF:2.0,\nseg8.ts\n")
                                            << QByteArray("application/vnd.apple.mpegurl") << false
                                            << QStringList{"127.0.0.1"} << true; // a generic file name gives way to the host
        // Neither "index" above nor "master" here is used as a channel name. Here the folder
        // "news" supplies it, while in the row above the folder "live" is passed over too and the
        // host is used.
        QTest::newRow("HLS master playlist") << "/news/master.m3u8"
                                             << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n"
                                                           "#EXT-X-STREAM-INF:BANDWIDTH=2400000\nhigh.m3u8\n")
                                             << QByteArray("application/x-mpegURL") << false << QStringList{"news"}
                                             << true;
        // Each packet is 4 header bytes and 184 filler bytes, 188 in all, the fixed MPEG-TS packet
        // size; 64 of them make 12032 bytes. The explicit length 4 is needed because the header
        // contains a zero byte, which would otherwise end the string early.
        QByteArray packets;
        for (int i = 0; i < 64; ++i)
            packets += QByteArray("\x47\x40\x00\x10", 4) + QByteArray(184, '\xff');
        QTest::newRow("MPEG-TS that never ends") << "/tv/stream.ts" << packets << QByteArray("video/mp2t") << true
                                                 << QStringList{"tv"} << true;
        // Seven header bytes and nine of payload make 16 bytes per frame, 3200 for all 200 frames.
        QByteArray adts;
        for (int i = 0; i < 200; ++i)
            adts += QByteArray("\xff\xf1\x50\x80\x02\x1f\xfc", 7) + QByteArray(9, '\x21');
        // The path has no extension and the media type says nothing, so neither can show that this
        // is audio. What is left to go by is the data itself.
        QTest::newRow("audio without a media type") << "/radio" << adts << QByteArray("application/octet-stream")
                                                    << true << QStringList{"radio"} << true;
    }

    // What a command-line address holds decides: a channel list imports, a
    // single stream becomes one channel the way the same address typed on the
    // welcome page does, and it is tuned.
    void commandLineAddresses()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, endless);
        QFETCH(QStringList, names);
        QFETCH(bool, stream);
        // Held through a pointer so that the server can be destroyed before the delegate, at a
        // moment the test picks.
        auto serverOwner = std::make_unique<NimbLoopbackHttpServer>();
        NimbLoopbackHttpServer &server = *serverOwner;
        QVERIFY(server.listen());
        NimbLoopbackHttpServer::Response response = NimbLoopbackHttpServer::Response::ok(body, contentType);
        // Announces 4000000000 bytes but sends only the row's few thousand, like a broadcast with
        // no end. The address has to be recognised from the first bytes; waiting for the complete
        // body would run into the time limit below. The figure is also beyond the range of a
        // signed 32-bit integer.
        if (endless)
            response.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("4000000000")));
        server.route(path, response);
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        const QUrl address = server.url(path);

        delegate->openUrls({address});
        // Compared with the number of names directly and not with an earlier count, so this relies
        // on a new library having no channels: two for the channel list, one for the other rows.
        QTRY_COMPARE_WITH_TIMEOUT(vm->library()->channelCount(), int(names.size()), 10000);
        QStringList added;
        for (const TVChannel &channel : vm->library()->channels())
            added << channel.name;
        QCOMPARE(added, names);
        const TVChannel first = vm->library()->channels().first();
        QCOMPARE(first.sourceKind, TVChannelSourceKind::iptvStream);
        // For a single stream the channel plays the very address that was opened. For the channel
        // list the first channel has its own address, /f1.m3u8 on another port, so the two must
        // differ.
        QCOMPARE(first.queryOrURL == address.toString(), stream);
        // Holds for the channel list as well: of its two channels the first one is tuned.
        QCOMPARE(vm->stage()->activeChannelID(), std::optional<QUuid>(first.id)); // and tuned
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isRefreshingGuide(), 10000);
        // The source goes first, as a station that drops off the air: the player
        // then ends on an error instead of waiting on bytes that never come.
        serverOwner.reset();
    }

    // Goes through a pack three ways: asked and not yet answered, accepted, and refused. The pack
    // is made with the application's own export, so its format always matches what the import
    // expects.
    void packAsksBeforeMerging()
    {
        auto delegate = makeDelegate();
        Questions questions;
        delegate->setConfirmationPresenter(questions.presenter());
        NimbTVViewModel *vm = delegate->viewModel();

        // A pack of one new profile of two channels: the question says so, and
        // nothing is merged before the answer.
        TVProfile friends = TVProfile::make({ .id = QUuid::createUuid(),
            .name = QStringLiteral("Friends"),
            .channels = { TVChannel::make({ .id = QUuid::createUuid(),
                              .name = QStringLiteral("F1"),
                              .sourceKind = TVChannelSourceKind::iptvStream,
                              .queryOrURL = QStringLiteral("http://127.0.0.1:9/f1.m3u8") }),
                TVChannel::make({ .id = QUuid::createUuid(),
                    .name = QStringLiteral("F2"),
                    .sourceKind = TVChannelSourceKind::iptvStream,
                    .queryOrURL = QStringLiteral("http://127.0.0.1:9/f2.m3u8") }) } });
        // The two empty lists are why the question ends in 0 mosaics and 0 daily rules.
        const QString pack = writeFile(QStringLiteral("friends.nimbtv"),
            NimbTVBundleDocument::forExport({ friends }, {}, {}, QDateTime::currentDateTimeUtc()).encodeJSON());
        const qsizetype profilesBefore = vm->library()->profiles().size();
        delegate->openUrls({QUrl::fromLocalFile(pack)});
        // The pack is checked off the GUI thread, then the question comes.
        QTRY_COMPARE(questions.messages.size(), 1);
        // The numbers come from the pack's contents, one profile with two channels, and the name
        // is the file name without its folder.
        QCOMPARE(questions.messages.first(),
            QStringLiteral("Merge friends.nimbtv? +1 profile, +2 channels, 0 mosaics, 0 daily rules."));
        QCOMPARE(vm->library()->profiles().size(), profilesBefore);
        questions.replies.first()(true);
        // Waits for the profile count, since the merge need not be finished when the reply
        // returns. Once the profile is in, the toast is expected to be there already.
        QTRY_COMPARE(vm->library()->profiles().size(), profilesBefore + 1);
        QCOMPARE(vm->toastMessageQml(), QStringLiteral("Imported +1 profiles, +2 channels"));

        // Refused: nothing happens. Another importer can stand in.
        QList<QUrl> imported;
        // Takes the place of the built-in merge and just notes the addresses it is given. After a
        // refusal, an empty list shows that the import step was never reached, which says more
        // than an unchanged profile count.
        delegate->setPackImporter([&](const QUrl &url) { imported << url; });
        delegate->openUrls({QUrl::fromLocalFile(pack)});
        QTRY_COMPARE(questions.messages.size(), 2);
        questions.replies.last()(false);
        QVERIFY(imported.isEmpty());
    }

    // A pack that cannot be imported is refused at once, saying why: no
    // question about something that will fail anyway.
    void brokenPacksAreRefusedWithTheirReason_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes"); // "sparse:<n>" makes a sparse file of n bytes
        QTest::addColumn<QString>("toast");
        // Well-formed JSON without the required field, so the toast names the field. The next row
        // is not JSON at all and gets a general message instead.
        QTest::newRow("not a pack") << "broken.nimbtv" << QByteArray("{}")
                                    << "Invalid .nimbtv package file. The channel pack is incomplete: "
                                       "\"schemaVersion\" is missing.";
        QTest::newRow("not JSON") << "text.nimbtv" << QByteArray("hello")
                                  << "Invalid .nimbtv package file. The channel pack is not a valid NimbTV file.";
        // 64 MB is 64 × 1024 × 1024 = 67108864 bytes, so this file is one byte over the limit.
        QTest::newRow("larger than 64 MB") << "huge.nimbtv" << QByteArray("sparse:67108865")
                                           << "Invalid .nimbtv package file. The file is larger than 64 MB.";
    }

    void brokenPacksAreRefusedWithTheirReason()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, toast);
        auto delegate = makeDelegate();
        Questions questions;
        delegate->setConfirmationPresenter(questions.presenter());
        QList<QUrl> imported;
        delegate->setPackImporter([&](const QUrl &url) { imported << url; });
        QString path;
        // "sparse:" is seven characters long, so the size starts at position 7. Resizing an empty
        // file gives it that length without the test having to hold or write 64 MB of data.
        if (bytes.startsWith("sparse:")) {
            path = writeFile(file, QByteArray());
            QVERIFY(QFile::resize(path, bytes.mid(7).toLongLong()));
        } else {
            path = writeFile(file, bytes);
        }
        delegate->openUrls({QUrl::fromLocalFile(path)});
        // The pack is examined in the background, so the toast arrives later. The checks for no
        // question and no import come after it, because before it they would hold for any file.
        QTRY_COMPARE(delegate->viewModel()->toastMessageQml(), toast);
        QVERIFY(delegate->viewModel()->toastIsError());
        QVERIFY(questions.messages.isEmpty());
        QVERIFY(imported.isEmpty());
    }

    // Accepts a link and then ends the session at once, which leaves the save waiting on its
    // timer. The file is read before and after to show that the session end is what wrote it.
    void sessionEndFlushesThePendingSave()
    {
        QString libraryPath;
        auto delegate = makeDelegate(&libraryPath);
        Questions questions;
        delegate->setConfirmationPresenter(questions.presenter());
        delegate->openUrls({QUrl(QStringLiteral("nimbtv://add?topics=http%3A%2F%2F127.0.0.1%3A9%2Fpending.m3u8"))});
        // Nothing from here to the last check may turn the event loop. If it did, the save timer
        // could run out and write the file by itself, and the test would no longer prove anything
        // about commitSessionData.
        questions.replies.first()(true);
        // The debounced save has not run yet; the session's end must not lose it.
        QVERIFY(!libraryText(libraryPath).contains("pending.m3u8"));
        delegate->commitSessionData();
        QVERIFY(libraryText(libraryPath).contains("pending.m3u8"));
    }

    // With no recording there is nothing to wait for, so approval comes inside requestQuit. The
    // spy therefore has to be connected before the call, and the count can be checked without
    // waiting.
    void quitWithoutRecordingIsImmediate()
    {
        auto delegate = makeDelegate();
        QSignalSpy approved(delegate.get(), &NimbTVAppDelegate::quitApproved);
        delegate->requestQuit();
        QCOMPARE(approved.count(), 1);
        delegate->requestQuit(); // once only
        QCOMPARE(approved.count(), 1);
        QVERIFY(delegate->isQuitting());
    }

    // The same recording is ended in two ways: a normal quit, which waits through the event loop,
    // and a termination signal, which has to finish before its call returns.
    void quitWaitsForTheRecordingToBeFinalised_data()
    {
        QTest::addColumn<bool>("signal");
        QTest::newRow("quit") << false;
        QTest::newRow("SIGTERM") << true;
    }
    void quitWaitsForTheRecordingToBeFinalised()
    {
        QFETCH(bool, signal);
        const QString media = m_dir.filePath(QStringLiteral("live%1").arg(++m_counter));
        QDir().mkpath(media);
        QProcess *live = PlaybackFixtures::startLiveHLS(media, 1, 6, this);
        // A failed check leaves the function early, so stopping the stream is tied to the scope.
        // Otherwise the process could keep writing into the folder after the test.
        auto stopLive = qScopeGuard([live] { PlaybackFixtures::stopProcess(live); });
        NimbLoopbackHttpServer server;
        QVERIFY(server.listen());
        PlaybackFixtures::serveFolder(server, QStringLiteral("live"), media, 200);
        // Recording starts only once the playlist lists at least two segments, so the recorder has
        // something to fetch from the start.
        QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(media + QStringLiteral("/index.m3u8")) >= 2, 20000);

        auto delegate = makeDelegate();
        TVRecorderService *recorder = delegate->viewModel()->recorder();
        QVERIFY(recorder->isAvailable());
        const QString folder = media + QStringLiteral("-recordings");
        recorder->startRecording(server.url(QStringLiteral("/live/index.m3u8")), QStringLiteral("Quit Test"),
                                 std::nullopt, 0, TVRecordingFormat::ts, TVRecordingQuality::low,
                                 QUrl::fromLocalFile(folder), {});
        QVERIFY(recorder->isRecording());
        // Waits for more than 65536 bytes, so that real data is in the file when the quit comes.
        // Without it the test could pass with a recording that had barely begun.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedBytes() > 64 * 1024, 20000);

        if (signal) {
            // Synchronous: the file is final when the call returns.
            delegate->terminateNow(QStringLiteral("SIGTERM"));
            QVERIFY(!recorder->isRecording());
            const QStringList files = QDir(folder).entryList(QDir::Files);
            // One file only: a temporary file left beside the finished recording would raise the
            // count to two, and an unfinished one alone would fail the extension check below.
            QCOMPARE(files.size(), 1);
            QVERIFY2(files.first().endsWith(QStringLiteral(".ts")), qPrintable(files.first()));
            return;
        }
        QSignalSpy approved(delegate.get(), &NimbTVAppDelegate::quitApproved);
        delegate->requestQuit();
        // Checked right after the call, with no event loop turn in between. Approval at this point
        // would mean that the application could exit with the recording still open.
        QCOMPARE(approved.count(), 0); // not while ffmpeg is still writing
        QTRY_COMPARE_WITH_TIMEOUT(approved.count(), 1, 15000);
        QVERIFY(!recorder->isRecording());
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().endsWith(QStringLiteral(".ts")), qPrintable(files.first())); // finalised, no .part
    }

    // Every title of the menu bar in both languages, menu by menu, as the
    // window shows them with nothing to undo, no recording, a 10-minute rewind
    // buffer and the window not in full screen. "---" is a separator.
    void menuTitlesInBothLanguages_data()
    {
        // The comparison is by position and exact text, so a new, moved or renamed item has to be
        // entered at the same place in both rows. Characters that look alike count as different:
        // some titles end in a single ellipsis character and others in three dots, and the minus
        // in CH− is not a hyphen.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("bar");
        QTest::addColumn<QList<QStringList>>("menus");
        const QString sep = QStringLiteral("---");
        QTest::newRow("English")
            << QStringLiteral("en") << QStringList{"NimbTV", "File", "Edit", "TV", "Window"}
            << QList<QStringList>{
                   {"Settings…", sep, "Send Feedback & Ideas…", sep, "Quit NimbTV"},
                   {"Import IPTV / M3U Playlist...", "Add Personal Local Folder Channel...", "Load XMLTV EPG File...",
                    "Import YouTube subscriptions.csv...", "Choose Sync Folder...", "Export Channel Pack (.nimbtv)...",
                    "Import Channel Pack (.nimbtv)...", sep, "Check for Updates...", "Version & Logs"},
                   {"Undo", "Redo", sep, "Cut", "Copy", "Paste", "Select All"},
                   {"Undo Last Deletion (Ctrl+Z)", "Quick Jump Search...", sep, "Channel Up (CH+)",
                    "Channel Down (CH−)", "Previous Channel (LAST)", sep, "World IPTV Atlas (W)",
                    "EPG Broadcast Guide (G)", "Smart TV Remote (T)", "Switch Multiview (1×1 / 2×1 / 2×2)",
                    "Phone Wi-Fi Remote (QR)", sep, "Toggle Subtitles (S)", "Toggle Radio Mode (R)",
                    "Cycle Sleep Timer", "Second Screen / TV Throw", "Cycle Auto-Zap Ambience",
                    "Record Broadcast (● REC)", "Save Last 10 Minutes (Replay)", "Rewind Broadcast 15 Seconds",
                    "My Recordings...", "Open Recordings Folder", "Capture Frame PNG (C)",
                    "Save Subtitle / Moment Note (B)", "What Did I Miss? Digest", "Broadcast Stats for Nerds",
                    "Check IPTV Health", "Enter Full Screen", "Compact Mini TV"},
                   {"Minimize", "Close Window", sep, "Bring All to Front"}};
        QTest::newRow("Turkish")
            << QStringLiteral("tr") << QStringList{"NimbTV", "Dosya", "Düzen", "TV", "Pencere"}
            << QList<QStringList>{
                   {"Ayarlar…", sep, "Geri Bildirim & Fikir Gönder…", sep, "NimbTV Uygulamasından Çık"},
                   {"IPTV / M3U Listesi İçe Aktar...", "Yerel Klasörden TV Kanalı Ekle...", "XMLTV EPG Dosyası Yükle...",
                    "YouTube Aboneliklerini İçe Aktar (.csv)...", "Senkron Klasörü Seç...",
                    "Kanal Paketini Dışa Aktar (.nimbtv)...", "Kanal Paketi İçe Aktar (.nimbtv)...", sep,
                    "Güncellemeleri Denetle...", "Sürüm & Loglar"},
                   {"Geri Al", "Yinele", sep, "Kes", "Kopyala", "Yapıştır", "Tümünü Seç"},
                   {"Son Silmeyi Geri Al (Ctrl+Z)", "Hızlı Kanal Atlayıcı...", sep, "Sonraki Kanal (CH+)",
                    "Önceki Kanal (CH−)", "Önceki Kanala Dön (LAST)", sep, "Dünya IPTV Kanal Atlası (W)",
                    "EPG Yayın Rehberi (G)", "TV Kumandası (T)", "Multiview Değiştir (1×1 / 2×1 / 2×2)",
                    "Telefon Wi-Fi Kumandası (QR)", sep, "Altyazıyı Aç/Kapat (S)", "Radyo Modu (R)",
                    "Uyku Zamanlayıcı", "İkinci Ekran / TV Kumanda Modu", "Oto-Sörf Ambiyans Değiştir",
                    "Yayını Kaydet (● REC)", "Son 10 Dakikayı Kaydet (Anlık Tekrar)", "Yayını 15 Saniye Geri Sar",
                    "Kayıtlı Yayınlarım...", "Kayıt Klasörünü Aç", "Ekran Görüntüsü Al (C)",
                    "Altyazı / An Notu Kaydet (B)", "Neyi Kaçırdım? Hızlı Özet", "Yayın Telemetrisi (Stats)",
                    "IPTV Sağlık Kontrolü", "Tam Ekran Yap", "Mini TV Köşe Modu"},
                   {"Küçült", "Pencereyi Kapat", sep, "Tümünü Öne Getir"}};
    }

    void menuTitlesInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, bar);
        QFETCH(QList<QStringList>, menus);
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        // Fetches the settings, changes one value and sets them back as a whole, so the other
        // settings stay as they were. The 10 is what appears in the replay item's title in both
        // rows.
        TVComfortSettings settings = vm->services()->settings();
        settings.timeshiftBufferMinutes = 10;
        vm->services()->setSettings(settings);
        vm->setLanguageCode(language);
        // Puts English back even when a comparison fails and the function returns early. The guard
        // is declared after the delegate and so runs before it is destroyed, while the view model
        // still exists.
        auto english = qScopeGuard([vm] { vm->setLanguageCode(QStringLiteral("en")); });
        NimbAppMenuController controller(delegate->menuDescription());
        delegate->setMenuController(&controller);
        QStringList titles;
        for (NimbMenuNode *menu : controller.menus())
            titles << menu->title();
        QCOMPARE(titles, bar);
        // A failed comparison ends the test, so the loop below can index both lists with the same
        // number without running past the shorter one.
        QCOMPARE(controller.menus().size(), menus.size());
        for (int m = 0; m < menus.size(); ++m) {
            NimbMenuNode *menu = controller.menus().at(m);
            menu->aboutToShow(); // titles are read each time a menu opens
            QStringList entries;
            for (NimbMenuNode *n : menu->entries())
                entries << (n->kind() == NimbMenuNode::Separator ? QStringLiteral("---") : n->title());
            QCOMPARE(entries, menus.at(m));
        }
    }

    // Works through the menus as a user would and checks what each item changes. The steps build
    // on one another: panels opened early are closed again later, and after the switch to Turkish
    // the items must be looked up by their Turkish titles.
    void menusForwardToTheViewModel()
    {
        auto delegate = makeDelegate();
        NimbAppMenuController menus(delegate->menuDescription());
        delegate->setMenuController(&menus);
        QStringList bar;
        for (NimbMenuNode *m : menus.menus())
            bar << m->title();
        // Every title reads apart: the TV menu is not a second "NimbTV".
        QCOMPARE(bar, (QStringList{"NimbTV", "File", "Edit", "TV", "Window"}));
        // Index 3 is the TV menu. The pointer is used to the end of the test, also after the
        // language changes, so a change of language has to update the menu's items and not replace
        // the menu.
        NimbMenuNode *custom = menus.menus().at(3);
        QStringList entries;
        for (NimbMenuNode *n : custom->entries())
            entries << (n->kind() == NimbMenuNode::Separator ? QStringLiteral("---") : n->title());
        // The replay title is built from the current setting because this test has not set one
        // yet; further down it is set to 10 and the title is read again.
        QCOMPARE(entries,
            (QStringList{"Undo Last Deletion (Ctrl+Z)", "Quick Jump Search...", "---", "Channel Up (CH+)",
                "Channel Down (CH−)", "Previous Channel (LAST)", "---", "World IPTV Atlas (W)", "EPG Broadcast Guide (G)",
                "Smart TV Remote (T)",
                "Switch Multiview (1×1 / 2×1 / 2×2)", "Phone Wi-Fi Remote (QR)", "---", "Toggle Subtitles (S)",
                "Toggle Radio Mode (R)", "Cycle Sleep Timer", "Second Screen / TV Throw", "Cycle Auto-Zap Ambience",
                "Record Broadcast (● REC)",
                QStringLiteral("Save Last %1 Minutes (Replay)")
                    .arg(delegate->viewModel()->services()->settings().timeshiftBufferMinutes),
                "Rewind Broadcast 15 Seconds", "My Recordings...", "Open Recordings Folder", "Capture Frame PNG (C)",
                "Save Subtitle / Moment Note (B)", "What Did I Miss? Digest", "Broadcast Stats for Nerds",
                "Check IPTV Health", "Enter Full Screen", "Compact Mini TV"}));
        // 27 items and 3 separators.
        QCOMPARE(entries.size(), 30);
        QCOMPARE(menus.findByPath({"TV", "Quick Jump Search..."})->shortcutText(), QStringLiteral("Ctrl+K"));
        QCOMPARE(menus.findByPath({"TV", "Broadcast Stats for Nerds"})->shortcutText(), QStringLiteral("Ctrl+Shift+D"));

        // The items that only flip a view-model flag or call one operation.
        NimbTVViewModel *vm = delegate->viewModel();
        // Items are found by the titles they show at that moment. The first trigger opens the
        // atlas and the second closes it, so the item is a switch and not a plain open command.
        QVERIFY(menus.findByPath({"TV", "World IPTV Atlas (W)"})->trigger());
        QVERIFY(vm->chrome()->isWorldAtlasVisible());
        QVERIFY(menus.findByPath({"TV", "World IPTV Atlas (W)"})->trigger());
        QVERIFY(!vm->chrome()->isWorldAtlasVisible());
        QVERIFY(menus.findByPath({"TV", "EPG Broadcast Guide (G)"})->trigger());
        QVERIFY(vm->chrome()->isGuideVisible());
        QVERIFY(menus.findByPath({"TV", "Smart TV Remote (T)"})->trigger());
        QVERIFY(vm->chrome()->isRemoteVisible());
        QVERIFY(menus.findByPath({"TV", "Phone Wi-Fi Remote (QR)"})->trigger());
        QCOMPARE(vm->selectedSidebarTab(), TVSidebarTab::phone);
        QVERIFY(vm->chrome()->isSidebarVisible());
        QVERIFY(menus.findByPath({"TV", "My Recordings..."})->trigger());
        QCOMPARE(vm->selectedSidebarTab(), TVSidebarTab::recordings);
        // Chosen before launching has finished, the second screen does nothing.
        QVERIFY(!vm->canToggleSecondScreen());
        // The trigger counts as successful although no handler is set and nothing happens. Once a
        // handler is given below, one trigger must call it exactly once.
        QVERIFY(menus.findByPath({"TV", "Second Screen / TV Throw"})->trigger());
        int thrown = 0;
        vm->setSecondScreenToggleHandler([&thrown] { ++thrown; });
        QVERIFY(menus.findByPath({"TV", "Second Screen / TV Throw"})->trigger());
        QCOMPARE(thrown, 1);
        // The handler refers to a local counter, so it is taken away as soon as that part is over.
        vm->setSecondScreenToggleHandler(nullptr);
        // The replay item names the rewind buffer's length.
        TVComfortSettings settings = vm->services()->settings();
        settings.timeshiftBufferMinutes = 10;
        vm->services()->setSettings(settings);
        custom->aboutToShow(); // titles are read again each time the menu opens
        QVERIFY(menus.findByPath({"TV", "Save Last 10 Minutes (Replay)"}));
        QStringList fileEntries;
        for (NimbMenuNode *n : menus.menus().at(1)->entries())
            fileEntries << (n->kind() == NimbMenuNode::Separator ? QStringLiteral("---") : n->title());
        // Compares nine of the menu's ten entries. The last one, Version & Logs, is triggered
        // further down.
        QCOMPARE(fileEntries.mid(0, 9),
                 (QStringList{"Import IPTV / M3U Playlist...", "Add Personal Local Folder Channel...",
                              "Load XMLTV EPG File...", "Import YouTube subscriptions.csv...", "Choose Sync Folder...",
                              "Export Channel Pack (.nimbtv)...", "Import Channel Pack (.nimbtv)...", "---",
                              "Check for Updates..."}));
        QCOMPARE(menus.findByPath({"File", "Import IPTV / M3U Playlist..."})->shortcutText(), QStringLiteral("Ctrl+O"));
        // The guide item flips the guide back (it was opened above).
        QVERIFY(menus.findByPath({"TV", "EPG Broadcast Guide (G)"})->trigger());
        QVERIFY(!delegate->viewModel()->chrome()->isGuideVisible());

        // Titles follow the view model's language; the custom menu keeps its name.
        delegate->viewModel()->setLanguageCode(QStringLiteral("tr"));
        // The title is waited for and not asked for, so the menu bar has to follow a language
        // change by itself. From here on the lookups use Turkish titles.
        QTRY_COMPARE(menus.menus().at(1)->title(), QStringLiteral("Dosya")); // no manual refresh
        QCOMPARE(menus.menus().at(3)->title(), QStringLiteral("TV"));
        QCOMPARE(custom->entries().first()->title(), QStringLiteral("Son Silmeyi Geri Al (Ctrl+Z)"));
        QCOMPARE(menus.menus().first()->entries().last()->title(), QStringLiteral("NimbTV Uygulamasından Çık"));

        // The import item opens the panel; the chosen file is imported.
        QStringList panels;
        std::function<void(const QUrl &)> choose;
        // Stands in for the file panel: it notes the title and keeps the callback, so the test can
        // choose a file later. The list of file filters is ignored.
        delegate->setOpenPanelPresenter([&](const QString &title, const QStringList &, std::function<void(const QUrl &)> chosen) {
            panels << title;
            choose = std::move(chosen);
        });
        QVERIFY(menus.findByPath({"Dosya", "IPTV / M3U Listesi İçe Aktar..."})->trigger());
        QCOMPARE(panels.size(), 1);
        const int before = delegate->viewModel()->library()->channelCount();
        choose(QUrl::fromLocalFile(writeFile(QStringLiteral("picked.m3u"), "#EXTM3U\n#EXTINF:-1,Picked\nhttp://127.0.0.1:9/p.m3u8\n")));
        // Checked without waiting: a file picked in the panel is imported by the time the callback
        // returns, unlike files given to openUrls, which the other tests wait for.
        QCOMPARE(delegate->viewModel()->library()->channelCount(), before + 1);
        // Version & Logs shows the versions sheet.
        QVERIFY(!delegate->viewModel()->chrome()->isVersionSheetVisible());
        QVERIFY(menus.findByPath({"Dosya", "Sürüm & Loglar"})->trigger());
        QVERIFY(delegate->viewModel()->chrome()->isVersionSheetVisible());
        delegate->viewModel()->chrome()->setVersionSheetVisible(false);
        // Full screen before the window controller exists does nothing.
        QVERIFY(custom->entries().at(custom->entries().size() - 2)->trigger());
        QVERIFY(!delegate->viewModel()->isFullScreen());
        QVERIFY(custom->entries().last()->trigger());
        QVERIFY(delegate->viewModel()->isCompactMiniTV());

        // The sync folder item asks for a folder, starting at home; the choice
        // becomes the sync folder.
        QList<TVFilePanelRequest> folderPanels;
        delegate->setFilePanelPresenter([&](const TVFilePanelRequest &request) { folderPanels << request; });
        QVERIFY(menus.findByPath({"Dosya", "Senkron Klasörü Seç..."})->trigger());
        QCOMPARE(folderPanels.size(), 1);
        // Compared as integers, which lets Qt Test print both values when they differ.
        QCOMPARE(int(folderPanels.first().kind), int(TVFilePanelRequest::Kind::openFolder));
        QCOMPARE(folderPanels.first().title, QStringLiteral("Senkron Klasörü Seç (ör. bulut sürücü / NimbTV)"));
        QCOMPARE(folderPanels.first().startFolder, QDir::homePath());
        const QString syncFolder = QDir::home().filePath(QStringLiteral("Cloud/NimbTV"));
        folderPanels.first().chosen(QUrl::fromLocalFile(syncFolder));
        QCOMPARE(delegate->viewModel()->library()->syncFolderPath(), std::optional<QString>(syncFolder));
        // The sync file is written by a writer of its own, so the test has to wait until that is
        // idle before looking for the file.
        delegate->viewModel()->library()->syncFolderWriter()->waitForIdle();
        QVERIFY(QFile::exists(syncFolder + QStringLiteral("/NimbTV-Sync.nimbtv")));
        delegate->viewModel()->library()->clearSyncFolder();
        // Quit goes through the quit guard.
        QSignalSpy approved(delegate.get(), &NimbTVAppDelegate::quitApproved);
        // Sends Ctrl+Q through the menu's key handling instead of triggering the item, which also
        // covers the shortcut. No recording is running, so approval is there as soon as the key
        // has been handled.
        QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(menus.handleKeyEvent(&ctrlQ));
        QCOMPARE(approved.count(), 1);
        delegate->viewModel()->setLanguageCode(QStringLiteral("en"));
    }
};

NIMB_TEST_GUI_MAIN(TestAppDelegate)
#include "tst_app_delegate.moc"
