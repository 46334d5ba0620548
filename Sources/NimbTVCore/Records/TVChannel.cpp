/*
 * Turns channels and programmes into JSON and back, and derives what is displayed about them. Each
 * fromJson reads its keys through one Reader, checks it for failure before using the required
 * values, and hands the fields to make, which brings numbers, indices and durations into range.
 * Two passes then work in place on finished objects: cutToLimits bounds overlong text, and
 * shareRepeatedTexts lets equal strings in a channel list use the same memory. The names of source
 * kinds and health states come from tables used for both reading and writing, so the two
 * directions agree.
 */
#include "TVChannel.h"

#include "NimbJson.h"
#include "NimbOutsideText.h"
#include "NimbText.h"
#include "TVGraphemes.h"
#include "TVGuideHelper.h"
#include "WorldIPTVCountry.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// An optional address left out (true) when longer than any real one.
bool leaveOutLong(std::optional<QString> &address)
{
    // The limit itself is still allowed, and an absent address does not count as left out.
    if (!address || address->size() <= NimbOutsideText::maxAddressLength)
        return false;
    // Removed whole, because a shortened address would lead somewhere else.
    address.reset();
    return true;
}

// Headers whose name or value is longer than any real one are left out; returns
// how many.
qsizetype leaveOutLong(QMap<QString, QString> &headers)
{
    return headers.removeIf([](const QMap<QString, QString>::iterator &header) {
        return header.key().size() > NimbOutsideText::maxNameLength
            || header.value().size() > NimbOutsideText::maxAddressLength;
    });
}

// One row per source kind. The raw text is what goes into the JSON, so changing it makes stored
// channels fail to load; the badges are display text only.
struct SourceKindRow
{
    TVChannelSourceKind kind;
    const char *raw;
    const char *badgeEN;
    const char *badgeTR; // UTF-8
};

// The row order is also the order of allSourceKinds(), and the first row is the fallback in
// sourceKindRow().
const SourceKindRow kSourceKinds[] = {
    {TVChannelSourceKind::youtubeInterest, "youtubeInterest", "TOPIC", "İLGİ"},
    {TVChannelSourceKind::youtubeLive, "youtubeLive", "LIVE", "CANLI"},
    {TVChannelSourceKind::youtubeHandleOrPlaylist, "youtubeHandleOrPlaylist", "CHANNEL", "KANAL"},
    {TVChannelSourceKind::iptvStream, "iptvStream", "IPTV", "IPTV"},
    {TVChannelSourceKind::twitchOrExternalLive, "twitchOrExternalLive", "STREAM", "YAYIN"},
    {TVChannelSourceKind::localFolder, "localFolder", "LOCAL", "YEREL"},
};

// Returns a reference into the static table, so it stays valid. A kind without a row gets the
// first row's texts.
const SourceKindRow &sourceKindRow(TVChannelSourceKind kind)
{
    for (const SourceKindRow &row : kSourceKinds) {
        if (row.kind == kind)
            return row;
    }
    return kSourceKinds[0];
}

// A new state needs an entry here and in allHealthStatuses(), which has its own list. Without one
// here, rawValue() gives an empty text, which healthStatusFromRaw() does not accept.
const std::pair<TVChannelHealthStatus, const char *> kHealth[] = {
    {TVChannelHealthStatus::unknown, "unknown"},
    {TVChannelHealthStatus::checking, "checking"},
    {TVChannelHealthStatus::healthy, "healthy"},
    {TVChannelHealthStatus::dead, "dead"},
};

// Web addresses used when a programme has no direct stream.
const char kYouTubeWatchPrefix[] = "https://www.youtube.com/watch?v=";
const char kYouTubeHome[] = "https://www.youtube.com/";

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// NaN, infinity, zero and negative lengths all become 0, which stands for "no known length" and is
// displayed as LIVE.
double sanitizedDuration(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

// With 5 entries, 9 becomes 4 and -3 becomes 0. An empty list also gives 0, which is no valid
// position there, so callers test for an empty list before they use the result.
qint64 clampedIndex(qint64 index, qsizetype count)
{
    if (count <= 0)
        return 0;
    return std::clamp<qint64>(index, 0, qint64(count) - 1);
}

// Position `index + step` taken modulo count, without overflow and never negative.
qsizetype wrappedIndex(qint64 index, qint64 step, qsizetype count)
{
    // The count must be above zero, or the modulo divides by zero. With 5 entries, index -1 first
    // becomes 4, and step 1 then leads to 0. Reducing the index before adding the step is what
    // avoids the overflow.
    const qint64 n = count;
    const qint64 base = ((index % n) + n) % n;
    return qsizetype((base + step) % n);
}

// Optional enumeration key: missing gives the fallback, an unknown string fails.
template <typename E>
E enumValue(NimbJson::Reader &r, const QString &key, E fallback, std::optional<E> (*fromRaw)(const QString &))
{
    const auto text = r.optional<QString>(key);
    if (!text)
        return fallback;
    const auto value = fromRaw(*text);
    // The fallback returned here is only a placeholder: the failure is recorded in the reader, and
    // the caller has to check r.ok() before it uses the fields.
    if (!value) {
        r.fail(QStringLiteral("key '%1': unknown value '%2'").arg(key, *text));
        return fallback;
    }
    return *value;
}

QJsonObject headersJson(const QMap<QString, QString> &headers)
{
    QJsonObject o;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// An absent value leaves the key out altogether instead of writing null.
void insertOptional(QJsonObject &o, const QString &key, const std::optional<QString> &value)
{
    if (value)
        o.insert(key, *value);
}

} // namespace

// MARK: - TVChannelSourceKind

QString rawValue(TVChannelSourceKind kind) { return QLatin1String(sourceKindRow(kind).raw); }

// The match is exact and case sensitive.
std::optional<TVChannelSourceKind> sourceKindFromRaw(const QString &raw)
{
    for (const SourceKindRow &row : kSourceKinds) {
        if (raw == QLatin1String(row.raw))
            return row.kind;
    }
    return std::nullopt;
}

const QList<TVChannelSourceKind> &allSourceKinds()
{
    // Filled from the table on the first call, so a new row appears here without further change.
    static const QList<TVChannelSourceKind> cases = [] {
        QList<TVChannelSourceKind> out;
        for (const SourceKindRow &row : kSourceKinds)
            out.append(row.kind);
        return out;
    }();
    return cases;
}

QString badgeEN(TVChannelSourceKind kind) { return QString::fromUtf8(sourceKindRow(kind).badgeEN); }
QString badgeTR(TVChannelSourceKind kind) { return QString::fromUtf8(sourceKindRow(kind).badgeTR); }

QString badge(TVChannelSourceKind kind, NimbLanguage language)
{
    return nimbText(badgeEN(kind), badgeTR(kind), language);
}

// MARK: - TVChannelHealthStatus

QString rawValue(TVChannelHealthStatus status)
{
    for (const auto &[value, text] : kHealth) {
        if (value == status)
            return QLatin1String(text);
    }
    return QString();
}

std::optional<TVChannelHealthStatus> healthStatusFromRaw(const QString &raw)
{
    for (const auto &[value, text] : kHealth) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

const QList<TVChannelHealthStatus> &allHealthStatuses()
{
    static const QList<TVChannelHealthStatus> cases = {TVChannelHealthStatus::unknown, TVChannelHealthStatus::checking,
                                                       TVChannelHealthStatus::healthy, TVChannelHealthStatus::dead};
    return cases;
}

// MARK: - TVProgram

TVProgram TVProgram::make(TVProgram fields)
{
    // Takes the fields by value, so the caller's copy keeps its original duration.
    fields.durationSeconds = sanitizedDuration(fields.durationSeconds);
    return fields;
}

// Gives mm:ss below one hour and h:mm:ss from there on: 187 s is "03:07" and 3725 s is "1:02:05".
// Rounding comes before the split, so 3599.6 s becomes 3600 and shows as "1:00:00" rather than
// with 60 seconds.
QString TVProgram::formattedDuration() const
{
    // The negated comparison also catches NaN, which a test for <= 0 would let through.
    if (isLive || sourceKind == TVChannelSourceKind::iptvStream || !(durationSeconds > 0))
        return QStringLiteral("LIVE");
    // std::round rounds halves away from zero; the cap keeps the integer conversion
    // defined for absurd (or infinite) lengths.
    const double rounded = std::min(std::round(durationSeconds), 9.0e18);
    const qint64 s = qint64(rounded);
    const qint64 minutes = (s % 3600) / 60;
    const qint64 seconds = s % 60;
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", (long long)minutes, (long long)seconds);
    return QString::asprintf("%lld:%02lld:%02lld", (long long)(s / 3600), (long long)minutes, (long long)seconds);
}

QUrl TVProgram::watchURL() const
{
    // The direct stream takes precedence. Strict parsing refuses a malformed address instead of
    // repairing it, and the watch page made from the id is then used.
    if (directStreamURLString && !directStreamURLString->isEmpty()) {
        const QUrl direct(*directStreamURLString, QUrl::StrictMode);
        if (direct.isValid())
            return direct;
    }
    // The id is percent-encoded so that "&", "#" or "=" in it cannot add query
    // items or a fragment to the watch page.
    const QUrl watch(QLatin1String(kYouTubeWatchPrefix) + QString::fromLatin1(QUrl::toPercentEncoding(id)),
                     QUrl::StrictMode);
    // The home page is the last resort, so the caller still gets a web address to open.
    if (watch.isValid())
        return watch;
    return QUrl(QLatin1String(kYouTubeHome));
}

std::optional<TVProgram> TVProgram::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    TVProgram p;
    // Id and title stay optional until r.ok() has confirmed that both were read; dereferencing
    // them earlier would be undefined for an object that lacks one. The other keys fall back to
    // defaults when missing.
    const auto id = r.required<QString>(QStringLiteral("id"));
    const auto title = r.required<QString>(QStringLiteral("title"));
    p.creator = r.value<QString>(QStringLiteral("creator"), QString());
    p.durationSeconds = r.value<double>(QStringLiteral("durationSeconds"), 0.0);
    p.isLive = r.value<bool>(QStringLiteral("isLive"), false);
    p.thumbnailURLString = r.optional<QString>(QStringLiteral("thumbnailURLString"));
    p.directStreamURLString = r.optional<QString>(QStringLiteral("directStreamURLString"));
    p.sourceKind = enumValue(r, QStringLiteral("sourceKind"), TVChannelSourceKind::youtubeInterest, &sourceKindFromRaw);
    p.httpHeaders = r.value<QMap<QString, QString>>(QStringLiteral("httpHeaders"), {});
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }
    p.id = *id;
    p.title = *title;
    return make(std::move(p));
}

qsizetype TVProgram::cutToLimits()
{
    // Names and the id are shortened, while the addresses and headers below are removed whole.
    qsizetype cuts = NimbOutsideText::cut(title, NimbOutsideText::maxNameLength)
        + NimbOutsideText::cut(creator, NimbOutsideText::maxNameLength)
        + NimbOutsideText::cut(id, NimbOutsideText::maxAddressLength);
    // The overload for an address returns a bool, which adds 0 or 1; the one for headers returns
    // how many were removed.
    cuts += leaveOutLong(thumbnailURLString);
    cuts += leaveOutLong(directStreamURLString);
    cuts += leaveOutLong(httpHeaders);
    return cuts;
}

QJsonObject TVProgram::toJson() const
{
    // JSON has no notation for NaN or infinity, and the field can be set without going through
    // make, so the duration is checked once more here.
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("creator"), creator},
        {QStringLiteral("durationSeconds"), std::isfinite(durationSeconds) ? durationSeconds : 0.0},
        {QStringLiteral("isLive"), isLive},
        {QStringLiteral("sourceKind"), rawValue(sourceKind)},
        {QStringLiteral("httpHeaders"), headersJson(httpHeaders)},
    };
    insertOptional(o, QStringLiteral("thumbnailURLString"), thumbnailURLString);
    insertOptional(o, QStringLiteral("directStreamURLString"), directStreamURLString);
    return o;
}

// MARK: - TVChannel

TVChannel TVChannel::make(Fields f)
{
    TVChannel c;
    c.id = f.id;
    // Channel numbers start at 1; zero and negative values are raised to it.
    c.channelNumber = std::max<qint64>(f.channelNumber, 1);
    c.name = std::move(f.name);
    c.sourceKind = f.sourceKind;
    c.queryOrURL = std::move(f.queryOrURL);
    c.categoryGroup = std::move(f.categoryGroup);
    c.epgChannelID = std::move(f.epgChannelID);
    c.logoURLString = std::move(f.logoURLString);
    // Stored in upper case, so the same country is spelled one way whatever the source wrote.
    if (f.countryCode)
        c.countryCode = f.countryCode->toUpper();
    c.httpHeaders = std::move(f.httpHeaders);
    c.backupStreamURLStrings = std::move(f.backupStreamURLStrings);
    // Reads the name and kind from c, because f.name has already been moved from. The lines that
    // fill them must therefore stay above this one.
    c.symbolName = f.symbolName ? *f.symbolName : TVGuideHelper::suggestedSymbol(c.name, c.sourceKind);
    // The accent follows the number as given; accentHex raises it to 1 itself.
    c.accentHex = f.accentHex ? *f.accentHex : TVGuideHelper::accentHex(f.channelNumber);
    c.filter = f.filter;
    c.programs = std::move(f.programs);
    // Needs the programme list in place first, since the index is limited by its size: index 7
    // with three programmes becomes 2.
    c.currentProgramIndex = clampedIndex(f.currentProgramIndex, c.programs.size());
    c.isFavorite = f.isFavorite;
    c.healthStatus = f.healthStatus;
    c.lastRefreshedAt = std::move(f.lastRefreshedAt);
    return c;
}


namespace {

// One stored copy of each text handed in.
class TextPool
{
public:
    // The first occurrence of a text is stored; a later equal one is replaced by a copy of the
    // stored string. QString copies share one reference-counted buffer, so the duplicate's own
    // buffer can be released.
    void share(QString &text)
    {
        if (text.isEmpty())
            return;
        const auto found = m_texts.constFind(text);
        if (found != m_texts.cend())
            text = *found;
        else
            m_texts.insert(text);
    }
    void share(std::optional<QString> &text)
    {
        if (text)
            share(*text);
    }
    void share(QMap<QString, QString> &map)
    {
        if (map.isEmpty())
            return;
        // Keys cannot be changed inside a QMap, so the map is rebuilt from pooled keys and values.
        QMap<QString, QString> shared;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QString key = it.key();
            QString value = it.value();
            share(key);
            share(value);
            shared.insert(key, value);
        }
        map = shared;
    }

private:
    // The pool may be destroyed before the channels: the reference count keeps a shared buffer
    // alive for as long as a string uses it.
    QSet<QString> m_texts;
};

// Assigning an equal value looks pointless, but it makes text give up its own buffer and use the
// original's. The visible content does not change.
void shareIfEqual(QString &text, const QString &original)
{
    if (text == original)
        text = original;
}

void shareIfEqual(std::optional<QString> &text, const std::optional<QString> &original)
{
    if (text && original && *text == *original)
        text = original;
}

} // namespace

// Saves memory in long channel lists, where categories, countries and headers repeat from one
// channel to the next. Values are compared before they are replaced, so the channels stay equal to
// what they were.
void TVChannel::shareRepeatedTexts(QList<TVChannel> &channels)
{
    // One pool serves the whole list, so texts are shared between channels and not just within
    // one.
    TextPool pool;
    for (TVChannel &channel : channels) {
        pool.share(channel.categoryGroup);
        pool.share(channel.countryCode);
        pool.share(channel.symbolName);
        pool.share(channel.accentHex);
        pool.share(channel.httpHeaders);
        for (TVProgram &program : channel.programs) {
            // These texts are compared with the programme's own channel instead of being pooled.
            // Titles and addresses mostly differ between channels, and pooling them would only
            // enlarge the set.
            shareIfEqual(program.title, channel.name);
            shareIfEqual(program.id, channel.queryOrURL);
            // Written out because the channel's address is a plain string while the programme's is
            // optional, which neither overload of shareIfEqual takes.
            if (program.directStreamURLString && *program.directStreamURLString == channel.queryOrURL)
                program.directStreamURLString = channel.queryOrURL;
            shareIfEqual(program.thumbnailURLString, channel.logoURLString);
            pool.share(program.creator);
            // Equal header maps are shared as a whole, which also saves the map's nodes; pooling
            // would share just the strings. The channel's headers are pooled beforehand, so the
            // programme picks up the pooled version.
            if (program.httpHeaders == channel.httpHeaders)
                program.httpHeaders = channel.httpHeaders;
            else
                pool.share(program.httpHeaders);
        }
    }
}

qsizetype TVChannel::cutToLimits()
{
    using NimbOutsideText::maxAddressLength;
    using NimbOutsideText::maxNameLength;
    // Adds up the cuts in the channel and in its programmes. No programme is removed, so
    // currentProgramIndex keeps its meaning.
    qsizetype cuts = 0;
    for (QString *text : { &name, &categoryGroup, &symbolName, &accentHex })
        cuts += NimbOutsideText::cut(*text, maxNameLength);
    // Absent values are skipped; the double dereference reaches the string inside the optional
    // that the pointer refers to.
    for (std::optional<QString> *text : { &epgChannelID, &countryCode }) {
        if (*text)
            cuts += NimbOutsideText::cut(**text, maxNameLength);
    }
    cuts += NimbOutsideText::cut(queryOrURL, maxAddressLength);
    cuts += leaveOutLong(logoURLString);
    // An overlong backup address is dropped from the list, and the order of the others is kept.
    cuts += backupStreamURLStrings.removeIf([](const QString &url) { return url.size() > maxAddressLength; });
    cuts += leaveOutLong(httpHeaders);
    for (TVProgram &program : programs)
        cuts += program.cutToLimits();
    return cuts;
}

QString TVChannel::formattedNumber() const
{
    // At least two digits: 7 gives "07" and 123 stays "123".
    return QString::asprintf("%02lld", (long long)channelNumber);
}

std::optional<TVProgram> TVChannel::currentProgram() const
{
    if (programs.isEmpty())
        return std::nullopt;
    // Clamped again on reading, so at() stays in range even if the list or the index changed after
    // make.
    return programs.at(clampedIndex(currentProgramIndex, programs.size()));
}

std::optional<TVProgram> TVChannel::nextProgram() const
{
    // With a single programme, the next one would be the current one again. Otherwise the list
    // wraps round: with three programmes and index 2, the next is index 0.
    if (programs.size() < 2)
        return std::nullopt;
    return programs.at(wrappedIndex(currentProgramIndex, 1, programs.size()));
}

std::optional<TVProgram> TVChannel::laterProgram() const
{
    // Two steps ahead in a list of two would come back to the current programme, so three are
    // needed.
    if (programs.size() < 3)
        return std::nullopt;
    return programs.at(wrappedIndex(currentProgramIndex, 2, programs.size()));
}

bool TVChannel::isLiveChannel() const
{
    // Three kinds count as live whatever their programmes say. For the rest the current programme
    // decides, and a channel without programmes is not live. There is no default branch, so a
    // compiler can warn about a kind that is not handled.
    switch (sourceKind) {
    case TVChannelSourceKind::youtubeLive:
    case TVChannelSourceKind::iptvStream:
    case TVChannelSourceKind::twitchOrExternalLive:
        return true;
    case TVChannelSourceKind::youtubeInterest:
    case TVChannelSourceKind::youtubeHandleOrPlaylist:
    case TVChannelSourceKind::localFolder:
        break;
    }
    const auto current = currentProgram();
    return current && current->isLive;
}

std::optional<QString> TVChannel::displayThumbnailURLString() const
{
    // The channel's logo goes before the picture of the current programme, so the image stays the
    // same as programmes change.
    if (logoURLString)
        return logoURLString;
    if (const auto current = currentProgram())
        return current->thumbnailURLString;
    return std::nullopt;
}

std::optional<QString> TVChannel::flagEmoji() const
{
    // A flag needs a two-letter country code; an absent code or one of another length gives no
    // flag.
    if (!countryCode || TVGraphemes::count(*countryCode) != 2)
        return std::nullopt;
    return WorldIPTVCountryHelper::flag(*countryCode);
}

std::optional<TVChannel> TVChannel::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    Fields f;
    // As in TVProgram::fromJson, the required values are held as optionals and moved into the
    // fields only after the reader has been checked.
    const auto id = r.required<QUuid>(QStringLiteral("id"));
    const auto number = r.required<qint64>(QStringLiteral("channelNumber"));
    const auto name = r.required<QString>(QStringLiteral("name"));
    f.sourceKind = enumValue(r, QStringLiteral("sourceKind"), TVChannelSourceKind::youtubeInterest, &sourceKindFromRaw);
    const auto query = r.required<QString>(QStringLiteral("queryOrURL"));
    f.categoryGroup = r.value<QString>(QStringLiteral("categoryGroup"), QString());
    f.epgChannelID = r.optional<QString>(QStringLiteral("epgChannelID"));
    f.logoURLString = r.optional<QString>(QStringLiteral("logoURLString"));
    f.countryCode = r.optional<QString>(QStringLiteral("countryCode"));
    f.httpHeaders = r.value<QMap<QString, QString>>(QStringLiteral("httpHeaders"), {});
    f.backupStreamURLStrings = r.value<QStringList>(QStringLiteral("backupStreamURLStrings"), {});
    f.symbolName = r.optional<QString>(QStringLiteral("symbolName"));
    f.accentHex = r.optional<QString>(QStringLiteral("accentHex"));
    // A missing filter keeps the default one, but a filter that is present and malformed fails the
    // whole channel, with its own error text placed after "filter: ".
    if (const auto filterObject = r.optional<QJsonObject>(QStringLiteral("filter"))) {
        QString filterError;
        if (const auto filter = TVChannelFilter::fromJson(*filterObject, &filterError))
            f.filter = *filter;
        else
            r.fail(QStringLiteral("filter: %1").arg(filterError));
    }
    if (const auto programs = r.optional<QJsonArray>(QStringLiteral("programs"))) {
        // Stops at the first failure, including one recorded for an earlier key. One unreadable
        // programme rejects the whole channel, and the message names its position, such as
        // "programs[2]: expected object".
        for (qsizetype i = 0; i < programs->size() && r.ok(); ++i) {
            const QJsonValue element = programs->at(i);
            if (!element.isObject()) {
                r.fail(QStringLiteral("programs[%1]: expected object").arg(i));
                break;
            }
            QString programError;
            if (auto program = TVProgram::fromJson(element.toObject(), &programError))
                f.programs.append(std::move(*program));
            else
                r.fail(QStringLiteral("programs[%1]: %2").arg(i).arg(programError));
        }
    }
    // Taken as stored; make brings it into the range of the programmes read above.
    f.currentProgramIndex = r.value<qint64>(QStringLiteral("currentProgramIndex"), 0);
    f.isFavorite = r.value<bool>(QStringLiteral("isFavorite"), false);
    f.healthStatus = enumValue(r, QStringLiteral("healthStatus"), TVChannelHealthStatus::unknown, &healthStatusFromRaw);
    f.lastRefreshedAt = r.optional<QDateTime>(QStringLiteral("lastRefreshedAt"));
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }
    f.id = *id;
    f.channelNumber = *number;
    f.name = *name;
    f.queryOrURL = *query;
    return make(std::move(f));
}

bool TVChannel::isStorableDate(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    // The year is taken in UTC, which can differ from the local one near New Year: 1 January
    // 10000, 01:00 at UTC+3 is 31 December 9999, 22:00 in UTC and is accepted. The range keeps
    // years to at most four digits.
    const int year = date.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

QJsonObject TVChannel::toJson() const
{
    QJsonArray programArray;
    for (const TVProgram &program : programs)
        programArray.append(program.toJson());

    // These keys are written even when their values are empty; the optional ones below appear only
    // when set. The key names have to match those in fromJson.
    QJsonObject o{
        {QStringLiteral("id"), NimbJson::uuidText(id)},
        {QStringLiteral("channelNumber"), channelNumber},
        {QStringLiteral("name"), name},
        {QStringLiteral("sourceKind"), rawValue(sourceKind)},
        {QStringLiteral("queryOrURL"), queryOrURL},
        {QStringLiteral("categoryGroup"), categoryGroup},
        {QStringLiteral("httpHeaders"), headersJson(httpHeaders)},
        {QStringLiteral("backupStreamURLStrings"), QJsonArray::fromStringList(backupStreamURLStrings)},
        {QStringLiteral("symbolName"), symbolName},
        {QStringLiteral("accentHex"), accentHex},
        {QStringLiteral("filter"), filter.toJson()},
        {QStringLiteral("programs"), programArray},
        {QStringLiteral("currentProgramIndex"), currentProgramIndex},
        {QStringLiteral("isFavorite"), isFavorite},
        {QStringLiteral("healthStatus"), rawValue(healthStatus)},
    };
    insertOptional(o, QStringLiteral("epgChannelID"), epgChannelID);
    insertOptional(o, QStringLiteral("logoURLString"), logoURLString);
    insertOptional(o, QStringLiteral("countryCode"), countryCode);
    // A date that cannot be stored is left out, so the channel loads again as one without a
    // refresh time instead of failing on that key.
    if (lastRefreshedAt && isStorableDate(*lastRefreshedAt))
        o.insert(QStringLiteral("lastRefreshedAt"), NimbJson::dateText(*lastRefreshedAt));
    return o;
}
