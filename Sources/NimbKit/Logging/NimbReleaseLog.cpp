/*
 * Reads a JSON Lines release log into records and picks each record's text for a language.
 * loadBundled() finds the file, load() reads its bytes and parse() does the work: it checks the
 * encoding, decodes line by line through fromJsonLine() and fromJson(), filters by application and
 * reverses the order. Unusable input shortens or empties the list instead of raising an error, so
 * callers cannot tell an unreadable file from an empty one.
 */
#include "NimbReleaseLog.h"

#include "NimbJson.h"

#include <QFile>
#include <QJsonArray>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The language's own entry, its fallback parent's, then English; nothing when none
// of them is usable.
template <typename T>
std::optional<T> localizedEntry(const QMap<QString, T> &entries, NimbLanguage language)
{
    // For English the list holds "en" twice, which only repeats a lookup.
    QStringList codes{language.rawValue()};
    if (const auto parent = language.fallbackParent())
        codes.append(parent->rawValue());
    codes.append(QStringLiteral("en"));
    for (const QString &code : codes) {
        const auto it = entries.constFind(code);
        // An empty text or list counts as absent, so the search moves on to the next code;
        // isEmpty() is what T must offer.
        if (it != entries.constEnd() && !it->isEmpty())
            return *it;
    }
    return std::nullopt;
}

QJsonArray toArray(const QStringList &list)
{
    QJsonArray array;
    for (const QString &s : list)
        array.append(s);
    return array;
}

} // namespace

QString NimbReleaseLogRecord::id() const
{
    // Built from four fields, so two records that agree in all of them share an id even if their
    // summaries differ.
    return timestamp + QLatin1Char('-') + app + QLatin1Char('-') + toVersion + QLatin1Char('-')
        + QString::number(toBuild);
}

QString NimbReleaseLogRecord::shortDate() const
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, timestamp);
    int characters = 0;
    // The count is tested first so the finder stops on the tenth boundary instead of moving past
    // it. Its position is in UTF-16 units, which can exceed 10 when a character takes several
    // units; for "2026-03-01T09:15:02Z" it is 10, giving "2026-03-01".
    while (characters < 10 && finder.toNextBoundary() >= 0)
        ++characters;
    if (characters < 10 || finder.position() < 0)
        return timestamp;
    return timestamp.left(finder.position());
}

QString NimbReleaseLogRecord::localizedSummary(NimbLanguage language) const
{
    return localizedEntry(summaryI18n, language).value_or(summary);
}

QStringList NimbReleaseLogRecord::localizedDetails(NimbLanguage language) const
{
    return localizedEntry(detailsI18n, language).value_or(details);
}

std::optional<NimbReleaseLogRecord> NimbReleaseLogRecord::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbReleaseLogRecord record;
    // Each read passes the field's current value as its default, so the defaults are stated only
    // in the struct's initialisers. An object with no keys therefore still decodes, as a step from
    // 0.0.0 to 1.0.0 with build 100.
    record.timestamp = r.value<QString>(QStringLiteral("timestamp"), record.timestamp);
    record.app = r.value<QString>(QStringLiteral("app"), record.app);
    record.fromVersion = r.value<QString>(QStringLiteral("fromVersion"), record.fromVersion);
    record.toVersion = r.value<QString>(QStringLiteral("toVersion"), record.toVersion);
    record.fromBuild = r.value<qint64>(QStringLiteral("fromBuild"), record.fromBuild);
    record.toBuild = r.value<qint64>(QStringLiteral("toBuild"), record.toBuild);
    record.bumpKind = r.value<QString>(QStringLiteral("bumpKind"), record.bumpKind);
    record.section = r.value<QString>(QStringLiteral("section"), record.section);
    record.summary = r.value<QString>(QStringLiteral("summary"), record.summary);
    record.details = r.value<QStringList>(QStringLiteral("details"), record.details);
    record.summaryI18n = r.value<QMap<QString, QString>>(QStringLiteral("summary_i18n"), record.summaryI18n);
    record.detailsI18n = r.value<QMap<QString, QStringList>>(QStringLiteral("details_i18n"), record.detailsI18n);
    record.gitCommit = r.value<QString>(QStringLiteral("gitCommit"), record.gitCommit);
    // One test after all the reads covers every key, so a single mistyped value discards the
    // record and nothing half-filled is returned.
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return record;
}

std::optional<NimbReleaseLogRecord> NimbReleaseLogRecord::fromJsonLine(const QByteArray &line)
{
    const auto object = NimbJson::parseObject(line);
    if (!object)
        return std::nullopt;
    // The reason for a failure is dropped here; call fromJson() directly with an error string to
    // get it.
    return fromJson(*object);
}

QJsonObject NimbReleaseLogRecord::toJson() const
{
    QJsonObject summaries;
    for (auto it = summaryI18n.cbegin(); it != summaryI18n.cend(); ++it)
        summaries.insert(it.key(), it.value());
    QJsonObject detailLists;
    for (auto it = detailsI18n.cbegin(); it != detailsI18n.cend(); ++it)
        detailLists.insert(it.key(), toArray(it.value()));
    // The key spellings must match those in fromJson(), where an unknown key is not read and its
    // field would silently keep the default.
    return QJsonObject{
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("app"), app},
        {QStringLiteral("fromVersion"), fromVersion},
        {QStringLiteral("toVersion"), toVersion},
        {QStringLiteral("fromBuild"), fromBuild},
        {QStringLiteral("toBuild"), toBuild},
        {QStringLiteral("bumpKind"), bumpKind},
        {QStringLiteral("section"), section},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("details"), toArray(details)},
        {QStringLiteral("summary_i18n"), summaries},
        {QStringLiteral("details_i18n"), detailLists},
        {QStringLiteral("gitCommit"), gitCommit},
    };
}

namespace NimbReleaseLogReader {

QList<NimbReleaseLogRecord> parse(const QByteArray &text, const std::optional<QString> &app)
{
    QList<NimbReleaseLogRecord> records;
    if (text.isEmpty())
        return records;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(text); // decoding happens on conversion to QString
    Q_UNUSED(decoded);
    // Can only be asked after the conversion above has run. An error rejects the whole text,
    // including lines that would decode on their own.
    if (decoder.hasError())
        return records;
    // Lower-cased once for the whole loop. No name means no filter, whereas a given but empty name
    // keeps only records whose app is empty.
    const std::optional<QString> wanted = app ? std::optional<QString>(app->toLower()) : std::nullopt;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &line : lines) {
        // A line feed at the end of the text leaves an empty last piece, which is not a record.
        if (line.isEmpty())
            continue;
        const auto record = NimbReleaseLogRecord::fromJsonLine(line);
        if (!record)
            continue;
        if (wanted && record->app.toLower() != *wanted)
            continue;
        records.append(*record);
    }
    // Order comes from line position, not from the time stamps: lines A, B, C with B undecodable
    // come back as C, A.
    std::reverse(records.begin(), records.end());
    return records;
}

QList<NimbReleaseLogRecord> load(const QString &filePath, const std::optional<QString> &app)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll(), app);
}

QList<NimbReleaseLogRecord> loadBundled(const std::optional<QString> &app, const NimbBundle &bundle)
{
    const auto path = bundle.pathForResource(QStringLiteral("release-log"), QStringLiteral("jsonl"));
    if (!path)
        return {};
    return load(*path, app);
}

} // namespace NimbReleaseLogReader
