// nimbtv as a user starts it, under a real X server: a playlist on the command
// line is imported and its first channel plays in the window with its top bar
// (a screenshot is kept in the build folder), the window carrying the emblem
// icon at every hicolor size; Ctrl+Q quits with 0; a second launch hands its
// playlist to the running one, and SIGTERM right after that ends the process
// within 5 s with the library written; two launches at once on one library
// make one writer, and a launch that cannot reach it (another runtime folder)
// runs but says it cannot save, and never writes. A first launch shows and
// draws its window while GStreamer is still starting (held back at a gate),
// plays its command line's playlist once GStreamer has started, and without
// the Qt 6 video sink plugin still says what to install. A thousand playlists
// handed over by a later launch all reach the running window, and no second
// window opens.
#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"
#include "PlaybackFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Standard deviation of the grey levels of a region of an image (0 ... 1):
// a flat colour gives 0, a picture or text gives more.
double regionDetail(const QString &image, const QRect &r)
{
    const QString out = run(QStringLiteral("convert"),
                            {image, QStringLiteral("-crop"),
                             QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
                             QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-format"),
                             QStringLiteral("%[fx:standard_deviation]"), QStringLiteral("info:")});
    bool ok = false;
    const double value = out.toDouble(&ok);
    return ok ? value : -1;
}

} // namespace

class TestNimbTVEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    int m_homes = 0;

    QString writePlaylist(const QString &name, const QList<std::pair<QString, QString>> &channels)
    {
        QByteArray text = "#EXTM3U\n";
        for (const auto &[title, prefix] : channels)
            text += "#EXTINF:-1 group-title=\"Test\"," + title.toUtf8() + "\n"
                  + m_server.url(QStringLiteral("/%1/index.m3u8").arg(prefix)).toString().toUtf8() + "\n";
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
        return path;
    }

    QString freshHome()
    {
        const QString home = m_dir.filePath(QStringLiteral("home%1").arg(++m_homes));
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return home;
    }

    static QString libraryPath(const QString &home)
    {
        return home + QStringLiteral("/data/Quenvaris/NimbTV/library.json");
    }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The names of the channels the saved library holds, profile by profile;
    // empty while the file is missing or half written.
    static QStringList savedChannelNames(const QString &home)
    {
        QStringList names;
        const QJsonArray profiles
            = QJsonDocument::fromJson(readAll(libraryPath(home)))[QStringLiteral("profiles")].toArray();
        for (const QJsonValue &profile : profiles)
            for (const QJsonValue &channel : profile[QStringLiteral("channels")].toArray())
                names << channel[QStringLiteral("name")].toString();
        return names;
    }

    QProcess *start(const QString &home, const QStringList &args, const QString &runtime = QString(),
                    const QMap<QString, QString> &extraEnvironment = {})
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.isEmpty() ? home + QStringLiteral("/runtime") : runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        // Every outside service of the application points at a closed local port.
        env.insert(QStringLiteral("NIMBTV_SPONSORBLOCK_URL"), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("QUENVARIS_TV_CATALOG_URL"), QStringLiteral("http://127.0.0.1:9/catalog.json"));
        env.insert(QStringLiteral("NIMBTV_OPEN_DIRECTORY_URL"), QStringLiteral("http://127.0.0.1:9"));
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
            env.insert(it.key(), it.value());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(NIMBTV_EXECUTABLE), args);
        return p;
    }

    // What a failed wait on a launch prints: the first launch's state, and the
    // shared log on the test's output.
    static QString diagnosis(QProcess *first, const QString &home)
    {
        first->waitForFinished(100); // takes in an end not yet noticed
        const QString state = first->state() == QProcess::Running
                                  ? QStringLiteral("running")
                                  : QStringLiteral("ended (status %1, code or signal %2)")
                                        .arg(first->exitStatus())
                                        .arg(first->exitCode());
        qWarning().noquote() << "log:\n"
                             << QString::fromUtf8(readAll(home + QStringLiteral("/data/Quenvaris/NimbTV/logs/nimbtv.log")));
        return QStringLiteral("first launch %1").arg(state);
    }

    int segmentRequests(const QString &prefix) const
    {
        int count = 0;
        for (const auto &r : m_server.requests())
            count += r.path.startsWith(QStringLiteral("/%1/seg").arg(prefix)) ? 1 : 0;
        return count;
    }

    static QString windowId(qint64 pid)
    {
        // The main window is the visible one titled after the application.
        const QStringList ids = run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(pid), QStringLiteral("--name"), QStringLiteral("NimbTV")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return ids.isEmpty() ? QString() : ids.last();
    }

    // The main window's id once it is visible, empty when it is not within
    // `timeoutMs`. A search may come back empty while the window is there:
    // xdotool ends on the X error it gets when a window vanishes during its
    // search (the application makes and drops small GL offscreen windows while
    // it starts), so an id once found is kept, never searched for again.
    static QString waitForWindow(qint64 pid, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        QString id;
        while ((id = windowId(pid)).isEmpty() && waited.elapsed() < timeoutMs)
            QTest::qWait(50);
        return id;
    }

    static QRect windowRect(const QString &id)
    {
        const QString geometry = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
        const QRegularExpressionMatch pos = QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)")).match(geometry);
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
        if (!pos.hasMatch() || !size.hasMatch())
            return {};
        return QRect(pos.captured(1).toInt(), pos.captured(2).toInt(), size.captured(1).toInt(),
                     size.captured(2).toInt());
    }

    // Screenshots of the screen into `shot` until `region` shows more detail
    // than `threshold` (20 s at most); returns the last detail measured.
    static double waitForDetail(const QString &shot, const QRect &region, double threshold)
    {
        double detail = 0;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
            detail = regionDetail(shot, region);
            if (detail > threshold)
                break;
            QTest::qWait(500);
        }
        return detail;
    }

    // The stage's middle, where the picture is drawn.
    static QRect stageMiddle(const QRect &window) { return QRect(window.center() - QPoint(150, 60), QSize(300, 200)); }
    static QRect topBar(const QRect &window) { return QRect(window.x(), window.y(), window.width() / 3, 80); }

    // A folder of links to every installed GStreamer plugin but the Qt 6 video
    // sink's: a system without gstreamer1.0-qt6.
    QString pluginsWithoutQtSink(const QString &home)
    {
        const QString folder = home + QStringLiteral("/gst-plugins");
        QDir().mkpath(folder);
        const QDir system(QStringLiteral(GST_PLUGINS_DIR));
        for (const QString &name : system.entryList({QStringLiteral("libgst*.so")}, QDir::Files))
            if (name != QLatin1String("libgstqml6.so"))
                QFile::link(system.filePath(name), folder + QLatin1Char('/') + name);
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
        QVERIFY(m_dir.isValid());
        QVERIFY(!PlaybackFixtures::ffmpegPath().isEmpty());
        const QString media = m_dir.filePath(QStringLiteral("media"));
        QDir().mkpath(media);
        QVERIFY(PlaybackFixtures::makeVodHLS(media, 60, 2));
        QVERIFY(m_server.listen());
        for (const QString &prefix :
             {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("late"), QStringLiteral("running"),
              QStringLiteral("first")})
            PlaybackFixtures::serveFolder(m_server, prefix, media, 40);
    }

    // A launch a failed test left running would keep fetching segments and
    // holding its window: it ends here, before the next test counts either.
    void cleanup()
    {
        for (QProcess *p : findChildren<QProcess *>()) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
            delete p;
        }
    }

    void playsTheFirstChannelAndQuitsWithCtrlQ()
    {
        const QString home = freshHome();
        const QString playlist = writePlaylist(QStringLiteral("two.m3u"), {{QStringLiteral("E2E One"), QStringLiteral("one")},
                                                                            {QStringLiteral("E2E Two"), QStringLiteral("two")}});
        QProcess *app = start(home, {playlist});
        QVERIFY(app->waitForStarted(5000));

        // Imported and written, and the first channel's segments are fetched.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(libraryPath(home)).contains("E2E Two"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(segmentRequests(QStringLiteral("one")) >= 2, 30000);
        QCOMPARE(segmentRequests(QStringLiteral("two")), 0);

        const QString id = waitForWindow(app->processId(), 10000);
        QVERIFY(!id.isEmpty());
        const QRect window = windowRect(id);
        QVERIFY2(window.isValid(), qPrintable(id));
        QVERIFY(window.width() >= 760 && window.height() >= 460);

        // The window icon reaches the window manager at every hicolor size.
        // (xprop reads 64 KiB of a property unless told more; the icons take about 360 KiB.)
        const QString icons = run(QStringLiteral("xprop"), {QStringLiteral("-len"), QStringLiteral("4000000"),
                                                           QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ICON")});
        for (const int n : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(icons.contains(QStringLiteral("Icon (%1 x %1)").arg(n)), qPrintable(icons.left(200)));

        // The picture: the middle of the stage shows the test pattern, the top
        // bar its text. The screenshot stays in the build folder.
        const QString shot = NimbTestEnvironment::testOutputDir() + QStringLiteral("/nimbtv-playing.png");
        const double picture = waitForDetail(shot, stageMiddle(window), 0.08);
        QVERIFY2(picture > 0.08, qPrintable(QStringLiteral("stage detail %1, see %2").arg(picture).arg(shot)));
        const double bar = regionDetail(shot, topBar(window));
        QVERIFY2(bar > 0.05, qPrintable(QStringLiteral("top bar detail %1").arg(bar)));

        // Ctrl+Q quits cleanly.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        QVERIFY(app->waitForFinished(60000));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);

        // One launch entry in the log.
        const QByteArray log = readAll(home + QStringLiteral("/data/Quenvaris/NimbTV/logs/nimbtv.log"));
        QCOMPARE(log.count("launched ("), 1);
        QVERIFY(log.contains("\"category\":\"lifecycle\""));
    }

    void windowShowsWhileGStreamerStarts()
    {
        // GStreamer's start waits at a gate the test opens; its plugin scan
        // (a new home has no registry) comes after it.
        const QString home = freshHome();
        const QString gate = home + QStringLiteral("/gstreamer-may-start");
        QProcess *app = start(home, {writePlaylist(QStringLiteral("first.m3u"), {{QStringLiteral("E2E First"), QStringLiteral("first")}})},
                              QString(), {{QStringLiteral("NIMBTV_GST_INIT_GATE"), gate}});
        QVERIFY(app->waitForStarted(5000));

        // Mapped and drawn (the top bar's text) with GStreamer held back; the
        // playlist is imported meanwhile and its channel waits.
        const QString id = waitForWindow(app->processId(), 30000);
        QVERIFY(!id.isEmpty());
        const QRect window = windowRect(id);
        QVERIFY2(window.isValid(), qPrintable(id));
        const QString shot = NimbTestEnvironment::testOutputDir() + QStringLiteral("/nimbtv-before-gstreamer.png");
        const double bar = waitForDetail(shot, topBar(window), 0.05);
        QVERIFY2(bar > 0.05, qPrintable(QStringLiteral("top bar detail %1, see %2").arg(bar).arg(shot)));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(libraryPath(home)).contains("E2E First"), 20000);
        QCOMPARE(segmentRequests(QStringLiteral("first")), 0);
        QCOMPARE(app->state(), QProcess::Running);

        // Once GStreamer has started, the channel plays in the window.
        QFile opened(gate);
        QVERIFY(opened.open(QIODevice::WriteOnly));
        opened.close();
        QTRY_VERIFY_WITH_TIMEOUT(segmentRequests(QStringLiteral("first")) >= 2, 60000);
        const QString playing = NimbTestEnvironment::testOutputDir() + QStringLiteral("/nimbtv-after-gstreamer.png");
        const double picture = waitForDetail(playing, stageMiddle(window), 0.08);
        QVERIFY2(picture > 0.08, qPrintable(QStringLiteral("stage detail %1, see %2").arg(picture).arg(playing)));

        app->terminate();
        QVERIFY(app->waitForFinished(60000));
        QCOMPARE(app->exitCode(), 0);
    }

    void missingQtSinkStillShowsItsHint()
    {
        const QString home = freshHome();
        const QString gate = home + QStringLiteral("/gstreamer-may-start");
        QProcess *app = start(home, {}, QString(),
                              {{QStringLiteral("NIMBTV_GST_INIT_GATE"), gate},
                               {QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), pluginsWithoutQtSink(home)},
                               {QStringLiteral("GST_PLUGIN_PATH_1_0"), QString()},
                               {QStringLiteral("GST_PLUGIN_PATH"), QString()},
                               {QStringLiteral("GST_REGISTRY_1_0"), home + QStringLiteral("/gst-registry.bin")}});
        QVERIFY(app->waitForStarted(5000));
        const QString id = waitForWindow(app->processId(), 30000);
        QVERIFY(!id.isEmpty());
        const QString log = home + QStringLiteral("/data/Quenvaris/NimbTV/logs/nimbtv.log");
        QVERIFY(!readAll(log).contains("gstreamer1.0-qt6"));

        QFile opened(gate);
        QVERIFY(opened.open(QIODevice::WriteOnly));
        opened.close();
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains("sudo apt install gstreamer1.0-qt6"), 60000);
        QCOMPARE(readAll(log).count("Video surface not attached"), 1);
        // The rest of the window keeps working.
        QCOMPARE(app->state(), QProcess::Running);
        QVERIFY(!waitForWindow(app->processId(), 10000).isEmpty());
        app->terminate();
        QVERIFY(app->waitForFinished(60000));
        QCOMPARE(app->exitCode(), 0);
    }

    void secondLaunchForwardsAndSigtermFlushes()
    {
        const QString home = freshHome();
        // Its own address: requests a launch of an earlier test still had in
        // flight cannot count as this one playing.
        QProcess *app = start(home, {writePlaylist(QStringLiteral("running.m3u"),
                                                   {{QStringLiteral("E2E Running"), QStringLiteral("running")}})});
        QVERIFY(app->waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(segmentRequests(QStringLiteral("running")) >= 2, 30000);
        QVERIFY(!readAll(libraryPath(home)).contains("E2E Late"));

        // A second launch hands its playlist over and leaves. It may retry the
        // hand-over for 15 s, and start slowly on a busy machine: the wait
        // leaves room for both. It needs no display to do so: given one no
        // server answers on, it still hands over (a burst of launches once ran
        // the X server out of clients and lost the documents of those it refused).
        QProcess *second = start(home, {writePlaylist(QStringLiteral("late.m3u"), {{QStringLiteral("E2E Late"), QStringLiteral("late")}})},
                                 QString(), {{QStringLiteral("DISPLAY"), QStringLiteral(":4093")}});
        if (!second->waitForFinished(60000))
            QFAIL(qPrintable(diagnosis(app, home)));
        QCOMPARE(second->exitCode(), 0);

        // SIGTERM while the new channel's save is still pending.
        app->terminate();
        QVERIFY(app->waitForFinished(60000));
        // (After a crash, exitCode() is the signal that ended the process.)
        QVERIFY2(app->exitStatus() == QProcess::NormalExit, qPrintable(QString::number(app->exitCode())));
        QCOMPARE(app->exitCode(), 0);
        QVERIFY(readAll(libraryPath(home)).contains("E2E Late"));
        // The socket is gone with the process: a new launch becomes the first again.
        QVERIFY(QDir(home + QStringLiteral("/runtime")).entryList({QStringLiteral("nimbtv-*")}, QDir::System).isEmpty());
    }

    // A thousand playlists on a later launch's command line: it hands them all
    // to the running window and leaves; every one is imported and saved, and
    // no second window opens.
    void thousandDocumentsGoToTheRunningWindow()
    {
        const QString home = freshHome();
        QProcess *app = start(home, {writePlaylist(QStringLiteral("host.m3u"),
                                                   {{QStringLiteral("E2E Host"), QStringLiteral("first")}})});
        QVERIFY(app->waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(libraryPath(home)).contains("E2E Host"), 30000);

        const QString folder = home + QStringLiteral("/many");
        QVERIFY(QDir().mkpath(folder));
        QStringList documents;
        for (int i = 0; i < 1000; ++i) {
            const QString path = folder + QStringLiteral("/list-%1.m3u").arg(i);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#EXTM3U\n#EXTINF:-1,E2E Many " + QByteArray::number(i) + "\nhttp://127.0.0.1:9/many/"
                       + QByteArray::number(i) + ".m3u8\n");
            documents << path;
        }
        QProcess *second = start(home, documents);
        if (!second->waitForFinished(60000))
            QFAIL(qPrintable(diagnosis(app, home)));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);

        // Counted as channels: the file names each one more than once (its
        // programme carries the name as its title).
        QStringList expected { QStringLiteral("E2E Host") };
        for (int i = 0; i < 1000; ++i)
            expected << QStringLiteral("E2E Many %1").arg(i);
        QTRY_COMPARE_WITH_TIMEOUT(savedChannelNames(home).size(), expected.size(), 120000);
        QCOMPARE(savedChannelNames(home), expected);
        QCOMPARE(app->state(), QProcess::Running);
        // Every NimbTV window on the screen is the first launch's.
        QVERIFY(!waitForWindow(app->processId(), 10000).isEmpty());
        const QStringList windows = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                    QStringLiteral("--name"), QStringLiteral("NimbTV")})
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &window : windows)
            QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window}),
                     QString::number(app->processId()));

        app->terminate();
        QVERIFY(app->waitForFinished(60000));
        QCOMPARE(app->exitCode(), 0);
    }

    void twoLaunchesAtOnceHaveOneWriter()
    {
        const QString home = freshHome();
        const QString library = libraryPath(home);
        QProcess *launches[] = {
            start(home, {writePlaylist(QStringLiteral("pairA.m3u"), {{QStringLiteral("E2E Pair A"), QStringLiteral("one")}})}),
            start(home, {writePlaylist(QStringLiteral("pairB.m3u"), {{QStringLiteral("E2E Pair B"), QStringLiteral("two")}})}),
        };
        // One hands its playlist over and leaves; the other imports both.
        QTRY_VERIFY_WITH_TIMEOUT(launches[0]->state() == QProcess::NotRunning
                                     || launches[1]->state() == QProcess::NotRunning,
                                 30000);
        QProcess *left = launches[0]->state() == QProcess::NotRunning ? launches[0] : launches[1];
        QProcess *primary = left == launches[0] ? launches[1] : launches[0];
        QCOMPARE(left->exitStatus(), QProcess::NormalExit);
        QCOMPARE(left->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(library).contains("E2E Pair A") && readAll(library).contains("E2E Pair B"),
                                 30000);
        QCOMPARE(primary->state(), QProcess::Running);

        // A launch that cannot reach it runs, tells why it cannot save, and
        // never writes the library.
        const QString elsewhere = home + QStringLiteral("/runtime-elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess *third = start(home, {writePlaylist(QStringLiteral("pairC.m3u"), {{QStringLiteral("E2E Pair C"), QStringLiteral("late")}})},
                                elsewhere);
        const QString log = home + QStringLiteral("/data/Quenvaris/NimbTV/logs/nimbtv.log");
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains("is in use by another NimbTV"), 20000);
        const QString id = waitForWindow(third->processId(), 40000);
        QVERIFY(!id.isEmpty());
        QTest::qWait(3000); // its import has come and gone unsaved
        QVERIFY(!readAll(library).contains("E2E Pair C"));

        // Not even once the first has gone: its library may be older than the file.
        primary->terminate();
        QVERIFY(primary->waitForFinished(60000));
        QCOMPARE(primary->exitCode(), 0);
        QTest::qWait(1000);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                       NimbTestEnvironment::testOutputDir() + QStringLiteral("/nimbtv-cannot-save.png")});
        third->terminate();
        QVERIFY(third->waitForFinished(60000));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(readAll(log).count("is in use by another NimbTV"), 1);
        const QByteArray saved = readAll(library);
        QVERIFY(saved.contains("E2E Pair A") && saved.contains("E2E Pair B"));
        QVERIFY(!saved.contains("E2E Pair C"));
    }
};

NIMB_TEST_GUI_MAIN(TestNimbTVEndToEnd)
#include "tst_nimbtv_end_to_end.moc"
