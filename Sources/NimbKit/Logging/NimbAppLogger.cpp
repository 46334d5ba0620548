#include "NimbAppLogger.h"


#include "NimbJson.h"
#include "NimbPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <cstdio>
#include <set>
#include <string>

#include <syslog.h>

namespace {

// How long revealInFinder waits for the file manager before opening the folder.

// ---- JSON line writer ----
//
// The line format is fixed byte for byte: compact, keys sorted, non-ASCII as raw
// UTF-8, "/" escaped as "\/", other control characters as \u00XX.
void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(unit >> 12) & 0xF];
    out += hex[(unit >> 8) & 0xF];
    out += hex[(unit >> 4) & 0xF];
    out += hex[unit & 0xF];
}

void appendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
    }
    out += char(0x80 | (cp & 0x3F));
}

void appendJsonString(QByteArray &out, const QString &value)
{
    out += '"';
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value[i].unicode();
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                appendUnicodeEscape(out, c);
            } else if (c < 0x80) {
                out += char(c);
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(value[i + 1].unicode())) {
                appendUtf8(out, QChar::surrogateToUcs4(c, value[i + 1].unicode()));
                ++i;
            } else if (QChar::isSurrogate(c)) {
                // A lone surrogate has no UTF-8 form; the escape keeps it intact.
                appendUnicodeEscape(out, c);
            } else {
                appendUtf8(out, c);
            }
        }
    }
    out += '"';
}

void appendMember(QByteArray &out, const char *key, const QString &value, bool first = false)
{
    if (!first)
        out += ',';
    out += '"';
    out += key;
    out += "\":";
    appendJsonString(out, value);
}

// ---- redaction ----

struct RedactionRule
{
    QRegularExpression pattern;
    QString replacement; // "\\1" stands for the first capture group
};

QList<RedactionRule> makeRedactionRules()
{
    using O = QRegularExpression;
    const auto unicode = O::UseUnicodePropertiesOption;
    const auto unicodeNoCase = O::UseUnicodePropertiesOption | O::CaseInsensitiveOption;
    const QList<RedactionRule> candidates{
        // Bearer tokens: the word and the white space are kept.
        {O(QStringLiteral(R"((bearer\s+)[A-Za-z0-9._\-]{8,})"), unicodeNoCase), QStringLiteral("\\1[REDACTED]")},
        // AI vendor secret keys ("sk-...").
        {O(QStringLiteral(R"(\bsk-[A-Za-z0-9_\-]{10,}\b)"), unicode), QStringLiteral("[REDACTED_KEY]")},
        // Cloud vendor API keys ("AIza...").
        {O(QStringLiteral(R"(\bAIza[0-9A-Za-z\-_]{16,}\b)"), unicode), QStringLiteral("[REDACTED_KEY]")},
        // Credential assignments; the key word may end a longer name (refresh_token).
        // A value that is already masked is left alone, so masking twice changes nothing.
        {O(QStringLiteral(R"(((?:apikey|api_key|api-key|token|secret|password)\s*[:=]\s*)(?!\[REDACTED)[^\s,;"']+)"),
           unicodeNoCase),
         QStringLiteral("\\1[REDACTED]")},
        // Stream addresses are most of what this log holds; they carry accounts in
        // three places. URL user-info: scheme://user:pass@host.
        {O(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^\s/?#]+@)"), unicode),
         QStringLiteral("\\1[REDACTED]@")},
        // Credential-like query values: the name is kept.
        {O(QStringLiteral(R"(([?&#;][A-Za-z0-9_.\-]*(?:password|pass|pwd|token|key|auth)=)(?!\[REDACTED)[^&#\s"'<>]+)"),
           unicodeNoCase),
         QStringLiteral("\\1[REDACTED]")},
        // Xtream-style account paths: /live/<user>/<pass>/, /movie/..., /series/...
        {O(QStringLiteral(R"((/(?:live|movie|series)/)[^/\s?#]+/[^/\s?#]+/)"), unicodeNoCase),
         QStringLiteral("\\1[REDACTED]/[REDACTED]/")},
    };
    QList<RedactionRule> rules;
    for (RedactionRule rule : candidates) {
        if (!rule.pattern.isValid())
            continue; // a rule that does not compile is skipped
        rule.pattern.optimize(); // compile now, so matching from many threads only reads
        rules.append(rule);
    }
    return rules;
}

const QList<RedactionRule> &redactionRules()
{
    static const QList<RedactionRule> rules = makeRedactionRules();
    return rules;
}

// The regular-expression engine refuses to match anything in text that is not
// valid UTF-16, so one stray surrogate would switch every rule off. Such text is
// garbage anyway: each lone surrogate becomes U+FFFD.
QString withoutLoneSurrogates(const QString &text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = out[i].unicode();
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(out[i + 1].unicode()))
            ++i;
        else
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// ---- system log ----

// openlog() keeps the ident pointer, so idents live as long as the process.
const char *internedSyslogIdent(const QByteArray &ident)
{
    static std::mutex mutex;
    static auto *idents = new std::set<std::string>;
    std::lock_guard guard(mutex);
    return idents->insert(ident.toStdString()).first->c_str();
}

std::mutex &syslogMutex()
{
    static std::mutex mutex;
    return mutex;
}

int syslogPriority(NimbLogLevel level)
{
    switch (level.code()) {
    case NimbLogLevel::debug: return LOG_DEBUG;
    case NimbLogLevel::info: return LOG_INFO;
    case NimbLogLevel::warn:
    case NimbLogLevel::error: return LOG_ERR;
    }
    return LOG_INFO;
}

// ---- registry ----

struct Registry
{
    std::mutex mutex;
    QHash<QString, NimbAppLogger *> loggers;
};

Registry &registry()
{
    // Never destroyed: loggers stay usable by threads still running at exit.
    static auto *instance = new Registry;
    return *instance;
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes); // decoding happens on conversion to QString
    Q_UNUSED(text);
    return !decoder.hasError();
}

} // namespace

// ---- NimbLogLevel ----

QString NimbLogLevel::rawValue() const
{
    switch (m_code) {
    case debug: return QStringLiteral("debug");
    case info: return QStringLiteral("info");
    case warn: return QStringLiteral("warn");
    case error: return QStringLiteral("error");
    }
    return QString();
}

QString NimbLogLevel::label() const
{
    return rawValue().toUpper();
}

std::optional<NimbLogLevel> NimbLogLevel::fromRawValue(const QString &raw)
{
    for (NimbLogLevel level : allCases())
        if (level.rawValue() == raw)
            return level;
    return std::nullopt;
}

const QList<NimbLogLevel> &NimbLogLevel::allCases()
{
    static const QList<NimbLogLevel> cases{debug, info, warn, error};
    return cases;
}

// ---- NimbLogEntry ----

QByteArray NimbLogEntry::toJsonLine() const
{
    QByteArray out;
    out.reserve(160 + (category.size() + message.size()) * 2);
    out += '{';
    appendMember(out, "build", build, true);
    appendMember(out, "category", category);
    appendMember(out, "id", id);
    appendMember(out, "level", level.rawValue());
    appendMember(out, "message", message);
    appendMember(out, "timestamp", timestamp);
    appendMember(out, "version", version);
    out += "}\n";
    return out;
}

std::optional<NimbLogEntry> NimbLogEntry::fromJsonLine(const QByteArray &line)
{
    const auto object = NimbJson::parseObject(line);
    if (!object)
        return std::nullopt;
    NimbJson::Reader r(*object);
    NimbLogEntry entry;
    const auto id = r.required<QString>(QStringLiteral("id"));
    const auto timestamp = r.required<QString>(QStringLiteral("timestamp"));
    const auto level = r.required<QString>(QStringLiteral("level"));
    const auto category = r.required<QString>(QStringLiteral("category"));
    const auto message = r.required<QString>(QStringLiteral("message"));
    const auto version = r.required<QString>(QStringLiteral("version"));
    const auto build = r.required<QString>(QStringLiteral("build"));
    if (!r.ok())
        return std::nullopt;
    const auto knownLevel = NimbLogLevel::fromRawValue(*level);
    if (!knownLevel)
        return std::nullopt;
    return NimbLogEntry{*id, *timestamp, *knownLevel, *category, *message, *version, *build};
}

// ---- NimbAppLogger ----

NimbAppLogger &NimbAppLogger::shared(const QString &appName, VersionProvider versionProvider)
{
    Registry &reg = registry();
    std::lock_guard guard(reg.mutex);
    if (NimbAppLogger *existing = reg.loggers.value(appName))
        return *existing;
    // Without a provider the constructor installs the main bundle's version.
    auto *logger = new NimbAppLogger(appName, std::nullopt, defaultMaxFileBytes, defaultMaxRotatedFiles,
                                     std::move(versionProvider));
    reg.loggers.insert(appName, logger);
    return *logger;
}

NimbAppLogger::NimbAppLogger(const QString &appName, const std::optional<QString> &directory,
                             quint64 maxFileBytes, int maxRotatedFiles, VersionProvider versionProvider)
    : m_appName(appName)
    , m_directory(directory ? *directory : defaultLogDirectory(appName))
    , m_maxFileBytes(maxFileBytes <= 4096 ? 4096 : maxFileBytes)
    , m_maxRotatedFiles(maxRotatedFiles < 2 ? 1 : maxRotatedFiles)
    , m_versionProvider(std::move(versionProvider))
{
    const QString base = fileBaseName(appName);
    m_currentFile = m_directory + QLatin1Char('/') + base + QStringLiteral(".log");
    m_syslogIdent = internedSyslogIdent(QByteArrayLiteral("com.quenvaris.") + base.toUtf8());
    if (!m_versionProvider) {
        m_versionProvider = [] {
            return NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100"));
        };
    }
}

QString NimbAppLogger::defaultLogDirectory(const QString &appName)
{
    return NimbPaths::suiteDirectory() + QLatin1Char('/') + appName + QStringLiteral("/logs");
}

QString NimbAppLogger::fileBaseName(const QString &appName)
{
    return appName.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

QString NimbAppLogger::rotatedFilePath(int index) const
{
    return m_currentFile + QLatin1Char('.') + QString::number(index);
}

QString NimbAppLogger::redactSecrets(const QString &text)
{
    QString out = withoutLoneSurrogates(text);
    for (const RedactionRule &rule : redactionRules())
        out.replace(rule.pattern, rule.replacement);
    return out;
}

void NimbAppLogger::log(NimbLogLevel level, const QString &category, const QString &message)
{
    // Everything but the file work happens before the lock is taken.
    const NimbAppVersion version = m_versionProvider();
    NimbLogEntry entry;
    entry.id = NimbJson::uuidText(QUuid::createUuid());
    entry.timestamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    entry.level = level;
    entry.category = redactSecrets(category);
    entry.message = redactSecrets(message);
    entry.version = version.shortVersion;
    entry.build = version.buildNumber;

    mirrorToSystemLog(level, entry.category, entry.message);

    const QByteArray line = entry.toJsonLine();

    std::lock_guard guard(m_lock);
    if (!QDir().mkpath(m_directory)) {
        reportWriteFailure(QStringLiteral("could not create the folder %1").arg(m_directory));
        return;
    }
    rotateIfNeededLocked();
    if (QFileInfo::exists(m_currentFile)) {
        QFile file(m_currentFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            reportWriteFailure(file.errorString());
            return;
        }
        if (file.write(line) != line.size())
            reportWriteFailure(file.errorString());
        file.close();
    } else {
        QSaveFile file(m_currentFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size() || !file.commit())
            reportWriteFailure(file.errorString());
    }
}

void NimbAppLogger::rotateIfNeededLocked()
{
    const QFileInfo info(m_currentFile);
    if (!info.exists())
        return;
    if (quint64(info.size()) < m_maxFileBytes)
        return;
    QFile::remove(rotatedFilePath(m_maxRotatedFiles));
    for (int k = m_maxRotatedFiles - 1; k >= 1; --k) {
        const QString from = rotatedFilePath(k);
        if (QFileInfo::exists(from))
            QFile::rename(from, rotatedFilePath(k + 1));
    }
    QFile::rename(m_currentFile, rotatedFilePath(1));
}

void NimbAppLogger::reportWriteFailure(const QString &description) const
{
    const QByteArray line = QByteArrayLiteral("[NimbAppLogger:") + m_appName.toUtf8()
        + QByteArrayLiteral("] write failed: ") + description.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void NimbAppLogger::mirrorToSystemLog(NimbLogLevel level, const QString &category, const QString &message) const
{
    const QByteArray categoryBytes = category.toUtf8();
    const QByteArray messageBytes = message.toUtf8();
    // The ident is process-wide state of syslog(3); switching it and logging must
    // happen together.
    std::lock_guard guard(syslogMutex());
    ::openlog(m_syslogIdent, LOG_PID, LOG_USER);
    ::syslog(syslogPriority(level), "[%s] %s", categoryBytes.constData(), messageBytes.constData());
}

QList<NimbLogEntry> NimbAppLogger::recentEntries(int limit, NimbLogLevel minimumLevel) const
{
    QList<NimbLogEntry> entries;
    if (limit <= 0)
        return entries;
    std::lock_guard guard(m_lock);
    QFile file(m_currentFile);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QByteArray bytes = file.readAll();
    file.close();
    if (!isValidUtf8(bytes))
        return entries;
    const QList<QByteArray> lines = bytes.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->isEmpty())
            continue;
        const auto entry = NimbLogEntry::fromJsonLine(*it);
        if (!entry || entry->level < minimumLevel)
            continue;
        entries.append(*entry);
        if (entries.size() >= limit)
            break;
    }
    return entries;
}

QString NimbAppLogger::exportPlainText(int limit, NimbLogLevel minimumLevel) const
{
    const QList<NimbLogEntry> entries = recentEntries(limit, minimumLevel);
    QStringList lines;
    lines.reserve(entries.size());
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        lines.append(QLatin1Char('[') + it->timestamp + QStringLiteral("] [") + it->level.label()
                     + QStringLiteral("] [v") + it->version + QLatin1Char('#') + it->build + QStringLiteral("] [")
                     + it->category + QStringLiteral("] ") + it->message);
    }
    return lines.join(QLatin1Char('\n'));
}

void NimbAppLogger::clear()
{
    std::lock_guard guard(m_lock);
    QFile::remove(m_currentFile);
    for (int k = 1; k <= m_maxRotatedFiles; ++k)
        QFile::remove(rotatedFilePath(k));
}
