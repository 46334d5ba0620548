// nimbtv: the thin executable. All logic lives in the libraries.
#include "NimbBuildInfo.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenvaris"));
    QCoreApplication::setApplicationName(QStringLiteral(NIMB_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(NIMB_APP_SHORT_VERSION));
    QTextStream(stdout) << "NimbTV v" << NIMB_APP_SHORT_VERSION << " (" << NIMB_APP_BUILD_NUMBER << ")\n";
    return 0;
}
