// Names and playlists against a real session folder that holds links out of
// it: the server's path rule may never accept a name that resolves outside
// the folder, and a trimmed playlist may only list names that resolve inside.
#include "TimeshiftLoopbackServer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    QString session;
    QString canonicalSession;

    Fixture()
    {
        session = dir.filePath(QStringLiteral("session"));
        QDir().mkpath(session);
        const auto write = [](const QString &path) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        };
        // The target sits beside the session folder, still within the temporary directory, so an
        // escaping link leads to a file that really exists.
        write(dir.filePath(QStringLiteral("outside.ts")));
        write(session + QStringLiteral("/live.m3u8"));
        write(session + QStringLiteral("/seg_1.ts"));
        write(session + QStringLiteral("/seg_12.ts"));
        // An absolute and a relative link to the outside file, a link that stays inside, and a
        // link to the parent folder.
        QFile::link(dir.filePath(QStringLiteral("outside.ts")), session + QStringLiteral("/seg_2.ts"));
        QFile::link(QStringLiteral("../outside.ts"), session + QStringLiteral("/seg_3.ts"));
        QFile::link(session + QStringLiteral("/seg_1.ts"), session + QStringLiteral("/seg_4.ts"));
        QFile::link(dir.path(), session + QStringLiteral("/seg_5.ts"));
        QDir().mkpath(session + QStringLiteral("/seg_6.ts"));
        // Resolved because the temporary path may itself run through a link, and insideSession
        // compares resolved paths.
        canonicalSession = QFileInfo(session).canonicalFilePath();
    }
};

bool insideSession(const Fixture &fixture, const QString &name)
{
    // Follows every link; the result is empty when nothing exists at the path.
    const QString canonical = QFileInfo(fixture.session + QLatin1Char('/') + name).canonicalFilePath();
    // The added slash keeps a sibling such as "session2" from matching "session". Thus seg_4.ts
    // passes, seg_2.ts fails on the prefix and seg_6.ts fails as a folder.
    return !canonical.isEmpty() && canonical.startsWith(fixture.canonicalSession + QLatin1Char('/'))
        && QFileInfo(canonical).isFile();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = QString::fromUtf8(bytes);

    if (TimeshiftLoopbackServer::isValidTimeshiftFilename(name)
        && (name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")) || name.contains(QChar(0))))
        std::abort();
    // One-way check: the server may refuse a name that insideSession accepts, but not the reverse.
    if (TimeshiftLoopbackServer::resolvesInside(fixture.session, name) && !insideSession(fixture, name))
        std::abort();

    const QByteArray trimmed = TimeshiftLoopbackServer::playlistListingExistingSegments(bytes, fixture.session);
    // A playlist returned unchanged is not examined.
    if (trimmed != bytes) {
        const QList<QByteArray> lines = trimmed.split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 is the #EXTM3U header
            const QByteArray entry = lines[i].trimmed();
            if (!entry.isEmpty() && !entry.startsWith('#')
                && !TimeshiftLoopbackServer::resolvesInside(fixture.session, QString::fromUtf8(entry)))
                std::abort();
        }
    }
    return 0;
}
