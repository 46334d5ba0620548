/*
 * Translates between suite identities, their raw ids and free-form names by linear search over two
 * constant tables. The raw id table is paired with the enum by position alone, so an entry out of
 * order gives two applications each other's id, and a missing one still compiles, leaving a null
 * pointer at the end. Names flow one way: current() gathers texts, resolve() reduces each to a
 * bare key, and the key is tried against the aliases and then through fromRawValue().
 */
#include "NimbAppIdentity.h"

#include "NimbCharacterClass.h"

#include <QFile>
#include <QGuiApplication>

#include <array>

namespace {

// In declaration order; index = the identity's position.
constexpr std::array<const char *, NimbAppIdentities::count> kRawValues = {
    "nimbmardel",
    "nimbsolen",
    "nimbfolio",
    "nimbdiem",
    "nimbledger",
    "nimbslate",
    "nimbquill",
    "nimbclip",
    "nimbstack",
    "nimbpost",
    "nimbchat",
    "nimbmind",
    "nimbsketch",
    "nimbroster",
    "nimblanes",
    "nimbshelf",
    "nimbtally",
    "nimblens",
    "nimbstreak",
    "nimbpaste",
    "nimblingo",
    "nimbpage",
    "nimboutline",
    "nimbsign",
    "nimbgoal",
    "nimbreceipt",
    "nimbgantt",
    "nimbcode",
    "nimbboard",
    "nimbtag",
    "nimbarchive",
    "nimbcadra",
    "nimbbrava",
    "nimblumen",
    "nimbreel",
    "nimbecho",
    "nimbwave",
    "nimbiris",
    "nimbglow",
    "nimbframe",
    "nimbcaption",
    "nimbtune",
    "nimbvinyl",
    "nimbclapper",
    "nimbbeat",
    "nimbvolume",
    "nimbalbum",
    "nimbcast",
    "nimbtv",
    "nimbskarn",
    "nimbvarro",
    "nimbtelvo",
    "nimbwarden",
    "nimbaegis",
    "nimbcipher",
    "nimbsentry",
    "nimbvault",
    "nimbveil",
    "nimbpatch",
    "nimbremote",
    "nimbdisk",
    "nimbcrate",
    "nimbglobe",
    "nimbair",
    "nimbplug",
    "nimbnimbus",
    "nimbvolt",
    "nimbthermo",
    "nimbgauge",
    "nimblaunch",
    "nimbkey",
    "nimbshell",
    "nimbsync",
    "nimbrack",
    "nimbhub",
    "nimbseek",
    "nimbfolder",
    "nimbbin",
    "nimbpanes",
    "nimbagentbrowser",
    "nimbradar",
    "nimbtoggle",
};

// Other names of four applications: helper processes and former names. None
// names the TV application. Compared in this order, before the raw ids.
struct Alias
{
    // Compared verbatim with the key built in resolve(), so it must be written in that reduced
    // form: lower case, no dots, dashes or spaces.
    const char *key;
    NimbAppIdentity app;
};
// No key here equals a raw id, so searching this table first hides none of them.
constexpr std::array<Alias, 5> kAliases = { {
    { "trevanquil", NimbAppIdentity::nimbMind },
    { "agentbrowser", NimbAppIdentity::nimbAgentBrowser },
    { "nimbbrowser", NimbAppIdentity::nimbAgentBrowser },
    { "telvohud", NimbAppIdentity::nimbTelvo },
    { "solenhud", NimbAppIdentity::nimbSolen },
} };

// Gives an empty string when the file cannot be opened; resolve() then finds nothing for it, so
// the failure needs no handling of its own.
QString processName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends the name with a newline, which the trim removes.
    return QString::fromUtf8(comm.readAll()).trimmed();
}

} // namespace

namespace NimbAppIdentities {

QString rawValue(NimbAppIdentity app)
{
    // The range check covers a value cast from an arbitrary integer: it yields an empty string
    // instead of reading past the table.
    const int i = index(app);
    return i >= 0 && i < count ? QString::fromLatin1(kRawValues[size_t(i)]) : QString();
}

std::optional<NimbAppIdentity> fromRawValue(const QString &raw)
{
    for (int i = 0; i < count; ++i)
        if (raw == QLatin1String(kRawValues[size_t(i)]))
            return NimbAppIdentity(i);
    return std::nullopt;
}

const QList<NimbAppIdentity> &allCases()
{
    // Built once, on the first call, and returned by reference afterwards.
    static const QList<NimbAppIdentity> all = [] {
        QList<NimbAppIdentity> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list.append(NimbAppIdentity(i));
        return list;
    }();
    return all;
}

std::optional<NimbAppIdentity> resolve(const QString &name)
{
    QString text = name;
    // "org.demo.Nimb-TV" gives "Nimb-TV", then the key "nimbtv". A file suffix counts as the last
    // component: "nimbtv.desktop" is reduced to "desktop" and names nothing.
    const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        text = parts.last();

    // Full lower-casing ("İ" becomes "i" and a combining dot above), then
    // letters, marks and digits of every script, by code point.
    QString key;
    for (const char32_t c : text.toLower().toUcs4())
        if (NimbCharacterClass::isAlphanumeric(c))
            key.append(QString::fromUcs4(&c, 1));

    for (const Alias &alias : kAliases)
        if (key == QLatin1String(alias.key))
            return alias.app;
    // The whole key must match: "nimbmind" is found, "mind" is not.
    return fromRawValue(key);
}

std::optional<NimbAppIdentity> current(const QString &desktopFileName, const QString &displayName,
    const QString &applicationName, const QString &processName)
{
    for (const QString *name : { &desktopFileName, &displayName, &applicationName }) {
        if (name->isEmpty())
            continue;
        // A text that is set but names no identity does not end the search; the next one is tried.
        if (const auto app = resolve(*name))
            return app;
    }
    // The parameter hides the file's function of the same name here.
    return resolve(processName);
}

std::optional<NimbAppIdentity> current()
{
    // All four texts are read before the first is tried, so /proc is read even when the desktop
    // file name decides.
    return current(QGuiApplication::desktopFileName(), QGuiApplication::applicationDisplayName(),
        QCoreApplication::applicationName(), processName());
}

} // namespace NimbAppIdentities
