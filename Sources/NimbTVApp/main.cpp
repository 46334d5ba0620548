// nimbtv: the thin executable. All logic lives in the libraries.
#include "NimbAppLogger.h"
#include "NimbAppVersion.h"
#include "NimbBuildInfo.h"
#include "NimbBundle.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenvaris"));
    QCoreApplication::setApplicationName(QStringLiteral(NIMB_APP_NAME));

    const NimbAppVersion version =
        NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100"));
    QCoreApplication::setApplicationVersion(version.shortVersion);

    NimbAppLogger &logger = NimbAppLogger::shared(QStringLiteral(NIMB_APP_NAME));
    logger.info(QStringLiteral("Launched %1").arg(version.detailedDisplay()), QStringLiteral("lifecycle"));

    QTextStream(stdout) << "NimbTV " << version.detailedDisplay() << '\n';
    return 0;
}
