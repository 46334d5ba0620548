// File > Import as the application runs it, for bench_import.sh: the view model
// on an empty one-profile library, its library controller asked to import the
// playlist file the user chose (the call the open panel makes), and the clock
// stopped when the channels are in the profile's list and the import toast is up.
// Prints "count=<channels> import_ms=<ms> setup_ms=<ms>": import_ms is the call to
// channels in the list, setup_ms the services and view model before it.
// Usage: import_bench_host <playlist file> <scratch folder>
#include "NimbViewModelServices.h"
#include "TVLibraryController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer setup;
    setup.start();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: import_bench_host <playlist file> <scratch folder>\n");
        return 2;
    }
    const QString library = args.at(2) + QStringLiteral("/library.json");
    // Each round starts from an empty library, not from the one the round
    // before filled (the store would read it first).
    QFile::remove(library);
    nimbWriteLibrary(library, nimbOfflineLibrary({}));
    NimbViewModelServices::Options options;
    options.gstreamerInBackground = true; // as the application starts it
    NimbViewModelServices services(library, args.at(2), options);
    NimbTVViewModel *vm = services.makeViewModel();
    TVLibraryController *lib = vm->library();
    const qint64 setupMs = setup.elapsed();

    int result = 1;
    QElapsedTimer clock;
    const auto finishWhenDone = [&] {
        if (!vm->toastMessage())
            return;
        if (vm->toastIsError() || lib->channelCount() == 0) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(*vm->toastMessage()));
            app.exit(1);
            return;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        std::printf("count=%d import_ms=%.1f setup_ms=%lld\n", lib->channelCount(), ms, setupMs);
        result = 0;
        app.exit(0);
    };
    // The toast follows the merge, which is what fills the list.
    QObject::connect(vm, &NimbTVViewModel::toastMessageChanged, &app, finishWhenDone);
    QTimer::singleShot(0, &app, [&] {
        clock.start();
        lib->importM3UFile(QUrl::fromLocalFile(args.at(1)));
        finishWhenDone();
    });
    QTimer::singleShot(120000, &app, [&] {
        std::fprintf(stderr, "import did not finish within 120 s\n");
        app.exit(1);
    });
    const int code = app.exec();
    services.tearDownViewModel();
    // The process ends with GStreamer's start finished, as the application's does.
    TVGStreamer::ensureInitialized();
    return code == 0 ? result : code;
}
