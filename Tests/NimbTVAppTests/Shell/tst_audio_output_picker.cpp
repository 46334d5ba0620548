// The audio output picker on a private PulseAudio server with two null
// outputs: both are listed, and choosing one moves the primary slot's playing
// stream there (as pactl reports it). Without a sound server there is no picker.
#include "NimbLoopbackHttpServer.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTestMain.h"
#include "PlaybackFixtures.h"
#include "TVAudioOutputPicker.h"
#include "TVSlotPlayer.h"
#include "ShellTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gst/gst.h>

// Starts one private PulseAudio daemon for the whole class, points the process at it through
// PULSE_SERVER, and checks the picker's rows and choices against what pactl reports. initTestCase
// also generates an HLS stream and serves it over loopback HTTP, so there is a real playing stream
// to move. Each test builds its own delegate, while the daemon, the HTTP server and the variable
// are shared; the last test unsets the variable and puts it back.
class TestAudioOutputPicker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_pulse;
    NimbLoopbackHttpServer m_server;
    int m_counter = 0;

    std::unique_ptr<NimbTVAppDelegate> makeDelegate()
    {
        NimbTVAppDelegate::Options options = ShellTestSupport::headlessOptions(m_dir, m_counter);
        return std::make_unique<NimbTVAppDelegate>(options);
    }

    // Blocks until the tool ends. The child inherits PULSE_SERVER, so it asks the private daemon.
    // The exit code is not looked at: a failed call gives empty text, which the callers read as no
    // sinks or no streams, and the polling checks simply ask again.
    static QString pactl(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The server's index of the sink named `name`.
    static QString sinkIndex(const QString &name)
    {
        // The short form prints one line per sink with tab-separated columns, index first and name
        // second. The size check keeps at(1) from asserting on a shorter line.
        for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList cols = line.split(QLatin1Char('\t'));
            if (cols.size() > 1 && cols.at(1) == name)
                return cols.at(0);
        }
        return {};
    }

    // The sinks of every playing stream.
    static QStringList streamSinks()
    {
        // Streams name their sink by index, not by name, which is why the test compares this list
        // with sinkIndex(). value(1) gives an empty string for a short line where at(1) would
        // assert.
        QStringList sinks;
        for (const QString &line :
             pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            sinks << line.split(QLatin1Char('\t')).value(1);
        return sinks;
    }

private slots:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY(m_dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty(), "pulseaudio is installed");
        const QString socket = m_dir.filePath(QStringLiteral("pulse-native"));
        m_pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -n skips the default startup script, so only the modules given with -L are loaded.
        // Staying in the foreground keeps the daemon a direct child that kill() can reach, and an
        // idle time of -1 keeps it running while no client is connected.
        m_pulse.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                       QStringLiteral("--log-level=error"), QStringLiteral("-L"),
                       QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                       QStringLiteral("-L"),
                       QStringLiteral("module-null-sink sink_name=nimb_one sink_properties=device.description=Nimb-One"),
                       QStringLiteral("-L"),
                       QStringLiteral("module-null-sink sink_name=nimb_two sink_properties=device.description=Nimb-Two")});
        QVERIFY(m_pulse.waitForStarted());
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());
        // A started process is not yet a ready server. nimb_two is the last module on the command
        // line, so once pactl lists it the socket and both sinks are there.
        QTRY_VERIFY_WITH_TIMEOUT(!sinkIndex(QStringLiteral("nimb_two")).isEmpty(), 15000);

        const QString media = m_dir.filePath(QStringLiteral("media"));
        QDir().mkpath(media);
        QVERIFY(PlaybackFixtures::makeVodHLS(media, 30, 2));
        QVERIFY(m_server.listen());
        PlaybackFixtures::serveFolder(m_server, QStringLiteral("tone"), media);
    }

    void cleanupTestCase()
    {
        m_pulse.kill();
        // Waiting reaps the daemon before m_dir, declared first and so destroyed last, removes the
        // folder with its socket.
        m_pulse.waitForFinished();
    }

    void choosingAnOutputMovesThePlayingStream()
    {
        auto delegate = makeDelegate();
        TVAudioOutputPicker *picker = delegate->audioOutputs();
        QVERIFY(picker->isAvailable());
        picker->refresh();
        // Rows are looked up by device name, so the test does not depend on the order of the list.
        QHash<QString, int> rows;
        for (int i = 0; i < picker->rowCount(); ++i)
            rows.insert(picker->data(picker->index(i), TVAudioOutputPicker::DeviceRole).toString(), i);
        QVERIFY2(rows.contains(QStringLiteral("nimb_one")) && rows.contains(QStringLiteral("nimb_two")),
                 qPrintable(QStringList(rows.keys()).join(QLatin1Char(','))));
        QCOMPARE(picker->data(picker->index(rows.value(QStringLiteral("nimb_one"))), TVAudioOutputPicker::NameRole)
                     .toString(),
                 QStringLiteral("Nimb-One"));

        NimbTVViewModel *vm = delegate->viewModel();
        vm->library()->addChannels(m_server.url(QStringLiteral("/tone/index.m3u8")).toString(), true, true);
        QTRY_VERIFY_WITH_TIMEOUT(vm->stage()->primarySlot()->isPlaying(), 20000);
        // Exactly one stream must exist before the loop, which compares the whole list with a
        // single sink.
        QTRY_COMPARE_WITH_TIMEOUT(streamSinks().size(), 1, 10000);

        // Going back to the first output forces at least two real moves, whichever of the two
        // sinks playback started on.
        for (const QString &name : {QStringLiteral("nimb_one"), QStringLiteral("nimb_two"), QStringLiteral("nimb_one")}) {
            QVERIFY(picker->choose(rows.value(name)));
            QCOMPARE(picker->currentDevice(), name);
            QVERIFY(picker->data(picker->index(rows.value(name)), TVAudioOutputPicker::IsCurrentRole).toBool());
            QTRY_COMPARE_WITH_TIMEOUT(streamSinks(), QStringList{sinkIndex(name)}, 5000);
        }
        QVERIFY(!picker->choose(picker->rowCount())); // no such row
    }

    void noSoundServerNoPicker()
    {
        const QByteArray server = qgetenv("PULSE_SERVER");
        qunsetenv("PULSE_SERVER");
        // The guard restores the variable even when a failing check returns early.
        auto restore = qScopeGuard([server] { qputenv("PULSE_SERVER", server); });
        auto delegate = makeDelegate();
        QVERIFY(!delegate->audioOutputs()->isAvailable());
        QCOMPARE(delegate->audioOutputs()->rowCount(), 0);
    }
};

NIMB_TEST_GUI_MAIN(TestAudioOutputPicker)
#include "tst_audio_output_picker.moc"
