#include "NimbTVHandOver.h"

#include "NimbAppVersion.h"
#include "NimbBuildInfo.h"
#include "NimbBundle.h"
#include "NimbTVLaunchArguments.h"

#include <QCoreApplication>

#include <cstdio>

namespace NimbTVHandOver {

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quenvaris"));
    QCoreApplication::setApplicationName(QStringLiteral(NIMB_APP_NAME));
}

QStringList rawArguments(int argc, char *argv[])
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

std::optional<int> exitCodeFor(NimbSingleInstance::Role role)
{
    switch (role) {
    case NimbSingleInstance::Role::Secondary:
        return 0;
    case NimbSingleInstance::Role::Unanswered:
        // A second window on the same library could not save: none is opened.
        std::fprintf(stderr, "%s\n%s\n",
                     "NimbTV is already running but did not answer; the documents were not opened. Try again.",
                     "NimbTV zaten çalışıyor ama yanıt vermedi; belgeler açılmadı. Yeniden deneyin.");
        return 1;
    case NimbSingleInstance::Role::Primary:
    case NimbSingleInstance::Role::Failed:
        break;
    }
    return std::nullopt;
}

void describeApplication()
{
    nameApplication();
    const NimbAppVersion version =
        NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100"));
    QCoreApplication::setApplicationVersion(version.shortVersion);
}

std::optional<int> handOverWithoutDisplay(int argc, char *argv[], const NimbTVLaunchArguments &early)
{
    nameApplication();
    if (!NimbSingleInstance::isHeldElsewhere())
        return std::nullopt;
    QCoreApplication core(argc, argv);
    describeApplication();
    // When this launch is to be the window after all, the lock goes with
    // `instance` and the window's launch takes it again.
    NimbSingleInstance instance;
    return exitCodeFor(instance.start(NimbTVLaunchArguments::toForwarded(early.urls)));
}

} // namespace NimbTVHandOver
