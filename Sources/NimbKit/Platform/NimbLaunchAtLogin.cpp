/*
 * Turns starting at login on and off by writing or removing a single desktop entry, and reads that
 * file back to tell whether it is on. Switching on runs from launchProgram() through
 * desktopExecValue() and desktopEntry() into a save that replaces the file in one step. Reading
 * back looks only at the main group and its two switch-off keys; the Exec line is not compared
 * with the running program.
 */
#include "NimbLaunchAtLogin.h"

#include "NimbPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Reading stops after 64 KiB, so an oversized file cannot fill memory; whatever follows is
// ignored.
constexpr qint64 maximumEntrySize = 64 * 1024;

bool isTrue(const QString &value)
{
    return value == QLatin1String("true");
}

// Not the opposite of isTrue(): both match exact lower-case text, so "False" or "0" is neither and
// leaves the entry on.
bool isFalse(const QString &value)
{
    return value == QLatin1String("false");
}

} // namespace

namespace NimbLaunchAtLogin {

QString autostartFilePath()
{
    return NimbPaths::configDirectory() + QStringLiteral("/autostart/nimbtv.desktop");
}

QString launchProgram()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    // A relative or outdated value is passed over, because the entry runs later from another
    // working directory.
    if (QDir::isAbsolutePath(appImage) && QFileInfo(appImage).isFile())
        return QDir::cleanPath(appImage);
    // applicationFilePath() needs the application object; before it exists, the /proc link is
    // resolved instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Two passes: the program /opt/a$b 5% first becomes "/opt/a\$b 5%", then "/opt/a\\$b 5%%". A
// backslash in the path itself ends up as four.
QString desktopExecValue(const QString &program)
{
    // 1. Quote the argument: inside double quotes, '"', '`', '$' and '\' take a backslash.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');

    // 2. A literal '%' would start a field code. 3. The string escapes of every
    // value apply on top of the quoting, so each backslash doubles again.
    QString value;
    for (const QChar c : std::as_const(quoted)) {
        switch (c.unicode()) {
        case '%': value += QLatin1String("%%"); break;
        case '\\': value += QLatin1String("\\\\"); break;
        case '\n': value += QLatin1String("\\n"); break;
        case '\t': value += QLatin1String("\\t"); break;
        case '\r': value += QLatin1String("\\r"); break;
        default: value += c; break;
        }
    }
    return value;
}

QByteArray desktopEntry(const QString &program)
{
    // A second arg() call chained here would also search the inserted path, where a "%1" could be
    // taken for a place marker.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=NimbTV\n"
                                        "Exec=%1\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(desktopExecValue(program));
    return text.toUtf8();
}

bool isEnabled()
{
    QFile file(autostartFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.read(maximumEntrySize).split('\n');

    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the main group, so keys of the same name further down do
            // not count.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        // Skips lines without "=" (-1) and lines with an empty key (0).
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Either key ends the search, so one switch-off wins whatever the order or repetition of
        // the keys.
        if (key == QLatin1String("Hidden") && isTrue(value))
            return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && isFalse(value))
            return false;
    }
    return sawMainGroup;
}

bool setEnabled(bool enabled)
{
    const QString path = autostartFilePath();
    if (!enabled) {
        // exists() follows links and reports a dangling one as missing; the second test makes sure
        // such a link is removed too.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return true;
        return QFile::remove(path);
    }

    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // The text goes to a temporary file that replaces the entry only in commit(); an early return
    // leaves the old entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray entry = desktopEntry(launchProgram());
    if (file.write(entry) != entry.size())
        return false;
    return file.commit();
}

} // namespace NimbLaunchAtLogin
