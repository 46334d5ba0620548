// A child process for the store's fault tests: saves a library through
// TVProfileStore the way the application does, so that faults can be injected
// into a real writer (strace) or the writer can be killed mid-write.
//
//   library_writer_helper once <path> <name> <channels>
//       loads the store at <path>, renames the first profile to <name>, gives it
//       <channels> channels and flushes once. Exit 0 when written, 3 when the
//       store reported a failure (its step on standard output).
//   library_writer_helper loop <path> <channels>
//       flushes libraries named "A" and "B" alternately until killed, printing
//       "wrote" after each write.
//   library_writer_helper race <path> <tag> <channels>
//       prints "refused <step>" when the store reports from the start that it
//       can never write, else "ready"; then flushes libraries named
//       "<tag>-1", "<tag>-2", ... until killed, printing "saved <name>" after
//       each write the store acknowledged and "failed <step>" after each one
//       it refused.

#include "TVProfileStore.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

TVLibrarySnapshot library(TVLibrarySnapshot base, const QString &name, int channels)
{
    base.profiles[0].name = name;
    QList<TVChannel> list;
    for (int i = 0; i < channels; ++i) {
        TVChannel::Fields f;
        f.id = QUuid::createUuid();
        f.channelNumber = i + 1;
        f.name = QStringLiteral("%1 channel %2").arg(name).arg(i);
        f.sourceKind = TVChannelSourceKind::iptvStream;
        f.queryOrURL = QStringLiteral("https://tv.example.invalid/%1/%2/index.m3u8").arg(name).arg(i);
        f.programs = {TVProgram::make({.id = QStringLiteral("p%1").arg(i), .title = QStringLiteral("Programme %1").arg(i),
                                       .creator = name, .durationSeconds = 1800})};
        list << TVChannel::make(f);
    }
    base.profiles[0].channels = list;
    return base;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("once")) {
        TVProfileStore store(args[2]);
        if (store.flushSync(library(store.currentSnapshot(), args[3], args[4].toInt())))
            return 0;
        std::printf("%s\n", qPrintable(NimbFileWriteError::stepName(store.lastWriteError()->step)));
        return 3;
    }
    if (args.size() == 4 && args[1] == QLatin1String("loop")) {
        TVProfileStore store(args[2]);
        const TVLibrarySnapshot a = library(store.currentSnapshot(), QStringLiteral("A"), args[3].toInt());
        const TVLibrarySnapshot b = library(store.currentSnapshot(), QStringLiteral("B"), args[3].toInt());
        for (quint64 i = 0;; ++i) {
            store.flushSync(i % 2 ? b : a);
            std::printf("wrote\n");
            std::fflush(stdout);
        }
    }
    if (args.size() == 5 && args[1] == QLatin1String("race")) {
        TVProfileStore store(args[2]);
        if (const auto refusal = store.lastWriteError())
            std::printf("refused %s\n", qPrintable(NimbFileWriteError::stepName(refusal->step)));
        else
            std::printf("ready\n");
        std::fflush(stdout);
        const TVLibrarySnapshot base = library(store.currentSnapshot(), args[3], args[4].toInt());
        for (quint64 i = 1;; ++i) {
            TVLibrarySnapshot next = base;
            next.profiles[0].name = QStringLiteral("%1-%2").arg(args[3]).arg(i);
            if (store.flushSync(next))
                std::printf("saved %s\n", qPrintable(next.profiles[0].name));
            else
                std::printf("failed %s\n", qPrintable(NimbFileWriteError::stepName(store.lastWriteError()->step)));
            std::fflush(stdout);
            if (store.lastWriteError())
                QThread::msleep(1); // a refused writer need not flood its reader
        }
    }
    std::fprintf(stderr, "usage: library_writer_helper once <path> <name> <channels> | loop <path> <channels>"
                         " | race <path> <tag> <channels>\n");
    return 2;
}
