// Build step: writes NimbTV's icon as the hicolor theme wants it,
// <out>/hicolor/<n>x<n>/apps/nimbtv.png for every size of the window icon.
//
//   nimbtv_render_icons <out folder>
#include "NimbTVAppIcon.h"

#include <QDir>
#include <QString>
#include <QTextStream>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: nimbtv_render_icons <out folder>\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const int n : NimbTVAppIcon::sizes()) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(n);
        if (!out.mkpath(folder) || !NimbTVAppIcon::tile(n).save(out.filePath(folder + QStringLiteral("/nimbtv.png")))) {
            QTextStream(stderr) << "nimbtv_render_icons: cannot write " << out.filePath(folder) << '\n';
            return 1;
        }
    }
    return 0;
}
