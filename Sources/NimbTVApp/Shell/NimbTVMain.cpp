#include "NimbTVMain.h"

#include "NimbAppLogger.h"
#include "NimbAppVersion.h"
#include "NimbBuildInfo.h"
#include "NimbBundle.h"
#include "NimbHeap.h"
#include "NimbMenuModel.h"
#include "NimbSingleInstance.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVAppIcon.h"
#include "NimbTVHandOver.h"
#include "NimbTVLaunchArguments.h"
#include "NimbTVViewModel.h"
#include "NimbTerminationSignals.h"
#include "TVGStreamer.h"
#include "TVPipelineReaper.h"
#include "TVWebEngineSetup.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>


int NimbTVMain::main(int argc, char *argv[])
{
    NimbHeap::limitArenas();
    const NimbTVLaunchArguments early = NimbTVLaunchArguments::parse(NimbTVHandOver::rawArguments(argc, argv), QDir::currentPath());
    if (early.showVersion || early.showHelp) {
        // No display needed: a core application is enough to read the version.
        QCoreApplication core(argc, argv);
        NimbTVHandOver::describeApplication();
        QTextStream out(stdout);
        if (early.showHelp)
            out << NimbTVLaunchArguments::usage();
        else
            out << "NimbTV "
                << NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100"))
                       .detailedDisplay()
                << '\n';
        return 0;
    }

    if (const std::optional<int> handedOver = NimbTVHandOver::handOverWithoutDisplay(argc, argv, early))
        return *handedOver;

    // One OpenGL share group for every window: the second screen draws the
    // players' frames, made in the main window's GL context, in its own.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The official web player's engine, before the application object exists.
    TVWebEngineSetup::initializeBeforeApplication();
    QApplication app(argc, argv);
    NimbTVHandOver::describeApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("nimbtv"));
    // Every window of the process: the emblem on its indigo tile, 16 to 256 px.
    QGuiApplication::setWindowIcon(NimbTVAppIcon::icon());
    // Closing the main window goes through the delegate (quit flow).
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Qt has taken its own options out of the list by now.
    const NimbTVLaunchArguments launch =
        NimbTVLaunchArguments::parse(QCoreApplication::arguments().mid(1), QDir::currentPath());

    // Caught from here on: a request to end the process that comes while it is
    // still starting waits for the event loop and ends it cleanly.
    NimbTerminationSignals termination;

    NimbSingleInstance instance;
    if (const std::optional<int> handedOver = NimbTVHandOver::exitCodeFor(instance.start(NimbTVLaunchArguments::toForwarded(launch.urls))))
        return *handedOver;

    // GStreamer starts on a thread of its own (on a new home its plugin scan
    // takes seconds) while the window is made and shown; a launch that only
    // hands its documents over never pays for it.
    TVGStreamer::startInitialization();

    NimbTVAppDelegate delegate;
    NimbAppMenuController menus(delegate.menuDescription());
    delegate.setMenuController(&menus);

    QObject::connect(&termination, &NimbTerminationSignals::terminationRequested, &delegate, [&delegate](int signal) {
        delegate.terminateNow(NimbTerminationSignals::signalName(signal));
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager &) { delegate.commitSessionData(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &NimbTVAppDelegate::applicationWillTerminate);

    // Another launch can hand its documents over before this one has opened
    // its window (the hand-over is answered from the instance's own thread):
    // they wait until launching is done, as the command line's own do, so
    // nothing tunes before there is a picture to show it in.
    const auto openForwarded = [&delegate](const QStringList &args) {
        const QList<QUrl> urls = NimbTVLaunchArguments::fromForwarded(args);
        if (urls.isEmpty())
            delegate.reopen();
        else
            delegate.openUrls(urls);
    };
    bool launched = false;
    QList<QStringList> forwardedEarly;
    QObject::connect(&instance, &NimbSingleInstance::argumentsReceived, &delegate,
                     [&launched, &forwardedEarly, openForwarded](const QStringList &args) {
                         if (launched)
                             openForwarded(args);
                         else
                             forwardedEarly << args;
                     });

    QTimer::singleShot(0, &delegate, [&delegate, &launched, &forwardedEarly, openForwarded, urls = launch.urls] {
        delegate.applicationDidFinishLaunching();
        if (!urls.isEmpty())
            delegate.openUrls(urls);
        launched = true;
        for (const QStringList &args : std::exchange(forwardedEarly, {}))
            openForwarded(args);
    });
    const int code = app.exec();
    delegate.applicationWillTerminate();
    // Teardown saved everything and waited for the players' pipelines. A stop
    // that still has not returned runs GStreamer on a worker: destroying the
    // windows and the application object under it corrupts the heap, so the
    // process leaves without running destructors.
    if (TVPipelineReaper::pending() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
