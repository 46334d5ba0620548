// The system queries of NimbSuiteApp: desktop entries, the session bus and the
// command-line tool search.

#include "NimbSuiteApp.h"

#include "NimbBinaryLocator.h"
#include "NimbBundle.h"
#include "NimbPaths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const QString &path)
{
    struct stat info {};
    // stat() follows symbolic links, so a link whose target is gone counts as absent. A folder
    // counts as present.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isExecutableFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // The regular-file test matters because folders usually carry the execute bit too, where it
    // means permission to enter.
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // AT_EACCESS checks against the effective user and group, the ones an exec would use; the
    // default would be the real ones.
    return ::faccessat(AT_FDCWD, native.constData(), X_OK, AT_EACCESS) == 0;
}

// $XDG_DATA_DIRS' absolute folders, or the XDG default.
QStringList systemDataDirectories()
{
    QStringList out;
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    for (const QString &piece : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative entries are skipped, as they would point somewhere else whenever the current
        // folder changes.
        if (QDir::isAbsolutePath(piece))
            out << QDir::cleanPath(piece);
    }
    // Reached when the variable is unset or empty, and also when it holds nothing but relative
    // entries.
    if (out.isEmpty())
        out << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return out;
}

// The session-bus name that matches the application's identifier in any letter
// case, or an empty text.
QString runningBusName(NimbSuiteApp app)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the application counts as not running, so launch() goes on to start
    // it.
    if (!bus.isConnected() || !bus.interface())
        return {};
    const QString wanted = NimbSuiteApps::bundleIdentifier(app);
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return {};
    for (const QString &name : names.value()) {
        // Returns the spelling found on the bus, not the wanted one: bus names are case-sensitive,
        // and launch() uses the result both as address and to build the object path.
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

// The object path at which an application owning `busName` serves
// org.freedesktop.Application.
QString applicationObjectPath(const QString &busName)
{
    // For example, "org.example.My-App" gives "/org/example/My_App"; a hyphen is not allowed in an
    // object path.
    QString path = QLatin1Char('/') + busName;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

// The general escapes of a desktop entry value (\s \n \t \r \\).
QString unescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        // An unknown escape keeps its backslash, so \" and \$ reach execWords(), which resolves
        // them inside quotes.
        default: out += QLatin1Char('\\'); out += next; break;
        }
    }
    return out;
}

// The words of an Exec value: blanks separate them, double quotes group them
// (with \" \` \$ \\ inside), field codes are dropped and "%%" is a per cent sign.
std::optional<QStringList> execWords(const QString &exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Closing the quote does not end the word: a"b c"d gives the single word "ab cd".
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                // Takes the character after the backslash literally, whichever it is, so an
                // escaped quote does not close the group.
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        // Set for a field code too, so a word made of nothing but %U is later appended as an empty
        // text and removed at the end.
        inWord = true;
        if (c == QLatin1Char('"')) {
            // A percent sign at the very end does not meet the next test and stays in the word as
            // an ordinary character.
            quoted = true;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            if (code == QLatin1Char('%'))
                word += code;
            // Every other field code (%f %F %u %U %i %c %k and the deprecated
            // ones) stands for what the launcher would hand over: nothing here.
        } else {
            word += c;
        }
    }
    // A quote that never closes makes the whole value unusable, rather than giving a guess at its
    // words.
    if (quoted)
        return std::nullopt;
    if (inWord && !word.isEmpty())
        words << word;
    // Drops what lone field codes left behind, and explicit "" arguments with them: app %U --x
    // gives "app" and "--x". A returned list therefore has a non-empty first word, on which the
    // callers of first() depend.
    words.removeAll(QString());
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

} // namespace

namespace NimbSuiteApps {

std::optional<QUrl> installedURL(NimbSuiteApp app)
{
    const QString file = QStringLiteral("/applications/") + bundleIdentifier(app) + QStringLiteral(".desktop");
    // Order is precedence: the application support folder comes before the system ones, and the
    // first entry that exists wins.
    QStringList candidates{NimbPaths::applicationSupportDirectory() + file};
    for (const QString &folder : systemDataDirectories())
        candidates << folder + file;
    for (const QString &candidate : candidates) {
        if (exists(candidate))
            return QUrl::fromLocalFile(candidate);
    }
    return std::nullopt;
}

bool isInstalled(NimbSuiteApp app)
{
    return installedURL(app).has_value();
}

bool isRunning(NimbSuiteApp app)
{
    return !runningBusName(app).isEmpty();
}

std::optional<QStringList> desktopEntryCommand(const QString &desktopFilePath)
{
    QFile file(desktopFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header switches the flag, so an Exec line in another group, such as a
            // desktop action, is not taken for the main one.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !line.startsWith(QLatin1String("Exec")))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The prefix test above also lets through longer keys that begin with Exec; the exact
        // comparison rejects them, yet accepts "Exec = app" with blanks around the sign.
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Exec"))
            continue;
        // Value escapes are undone before the words are split, since they are the outer layer:
        // four backslashes inside quotes become two here and one in the word. The first Exec line
        // decides, even when it yields no command.
        return execWords(unescapeValue(line.mid(equals + 1).trimmed()));
    }
    return std::nullopt;
}

std::optional<QUrl> cliExecutableURL(NimbSuiteApp app, const QStringList &extraSearchDirectories)
{
    const QStringList names = cliBinaryNames(app);
    // Folders are searched in the order they are added: the caller's, then the one holding the
    // installed application's program, then ~/.local/bin. The general locator is asked only after
    // all of them fail.
    QStringList folders;
    for (const QString &folder : extraSearchDirectories) {
        // A relative folder would depend on whatever folder is current.
        if (QDir::isAbsolutePath(folder))
            folders << folder;
    }
    if (const auto entry = installedURL(app)) {
        // An Exec that names a bare program, such as "app", tells nothing about its folder and
        // adds none.
        if (const auto command = desktopEntryCommand(entry->toLocalFile()); command && QDir::isAbsolutePath(command->first()))
            folders << QFileInfo(command->first()).absolutePath();
    }
    folders << NimbPaths::homeDirectory() + QStringLiteral("/.local/bin");
    for (const QString &folder : folders) {
        // All names are tried in one folder before the next, so an earlier folder beats an earlier
        // name.
        for (const QString &name : names) {
            const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + name);
            if (isExecutableFile(candidate))
                return QUrl::fromLocalFile(candidate);
        }
    }
    const NimbBundle bundle = NimbBundle::main();
    for (const QString &name : names) {
        if (auto found = NimbBinaryLocator::locate(name, bundle))
            return found;
    }
    return std::nullopt;
}

bool isCLIAvailable(NimbSuiteApp app)
{
    return cliExecutableURL(app).has_value();
}

bool launch(NimbSuiteApp app)
{
    const QString busName = runningBusName(app);
    if (!busName.isEmpty()) {
        // A running application is asked to come forward over the bus instead of being started a
        // second time.
        QDBusMessage activate = QDBusMessage::createMethodCall(busName, applicationObjectPath(busName),
                                                               QStringLiteral("org.freedesktop.Application"),
                                                               QStringLiteral("Activate"));
        // Activate takes one argument, a map of platform data, so an empty map has to be sent even
        // with nothing to pass.
        activate << QVariantMap();
        // send() queues the message without waiting for a reply, so the true below does not depend
        // on how the application answers.
        QDBusConnection::sessionBus().send(activate);
        return true;
    }
    return startInstalled(app);
}

bool startInstalled(NimbSuiteApp app)
{
    const auto entry = installedURL(app);
    if (!entry)
        return false;
    const auto command = desktopEntryCommand(entry->toLocalFile());
    if (!command)
        return false;
    // The program and its arguments are passed as separate words with no shell between, so blanks
    // inside a word survive. The started process is detached and lives on after this one ends.
    return QProcess::startDetached(command->first(), command->mid(1));
}

} // namespace NimbSuiteApps
