/*
 * Converts a channel's filter choices between enumerations, the strings stored in JSON and what a
 * YouTube search needs. One table per enumeration drives both directions of the raw-string
 * conversion and the list of its cases, so these cannot disagree. Reading goes from a JSON key
 * through the table lookup to an enumerator, and writing runs the same table backwards. The search
 * side is separate: one method extends the search text with a language word, another picks at most
 * one filter token. Nothing here changes a filter, and the only shared state is constant tables
 * and lists.
 */
#include "TVChannelFilter.h"

#include "NimbJson.h"
#include "TVChannel.h"

namespace {

// Scans the table for an exact, case-sensitive match: "hd720" finds its enumerator, while "HD720"
// or an empty text yields nullopt. The array size is deduced, so a new row needs no count to be
// updated.
template <typename E, size_t N>
std::optional<E> lookupRaw(const std::pair<E, const char *> (&table)[N], const QString &raw)
{
    for (const auto &[value, text] : table) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

// An enumerator without a row comes back as an empty string, which lookupRaw then rejects on
// reading. Add a row together with every new enumerator, or a written filter cannot be read back.
template <typename E, size_t N>
QString rawOf(const std::pair<E, const char *> (&table)[N], E value)
{
    for (const auto &[v, text] : table) {
        if (v == value)
            return QLatin1String(text);
    }
    return QString();
}

// The list follows the row order, so moving rows in a table also changes the order callers see.
template <typename E, size_t N>
QList<E> casesOf(const std::pair<E, const char *> (&table)[N])
{
    QList<E> out;
    for (const auto &entry : table)
        out.append(entry.first);
    return out;
}

// These strings are the stored form; renaming one makes filters already written with it
// unreadable.
const std::pair<TVDurationFilter, const char *> kDurations[] = {
    {TVDurationFilter::any, "any"},
    {TVDurationFilter::short_, "short"},
    {TVDurationFilter::medium, "medium"},
    {TVDurationFilter::long_, "long"},
    {TVDurationFilter::liveOnly, "liveOnly"},
};

const std::pair<TVFreshnessFilter, const char *> kFreshness[] = {
    {TVFreshnessFilter::any, "any"},
    {TVFreshnessFilter::thisWeek, "thisWeek"},
    {TVFreshnessFilter::thisMonth, "thisMonth"},
};

const std::pair<TVLanguageFilter, const char *> kLanguages[] = {
    {TVLanguageFilter::auto_, "auto"},
    {TVLanguageFilter::turkish, "turkish"},
    {TVLanguageFilter::english, "english"},
};

const std::pair<TVQualityPreference, const char *> kQualities[] = {
    {TVQualityPreference::hd1080, "hd1080"},
    {TVQualityPreference::hd720, "hd720"},
    {TVQualityPreference::sd480, "sd480"},
    {TVQualityPreference::audioOnly, "audioOnly"},
};

// YouTube's search-filter token for live broadcasts.
const char kLiveSPParameter[] = "EgJAAQ%3D%3D";

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// Reads a required enumeration key; an unknown string fails the reader.
template <typename E>
std::optional<E> requiredEnum(NimbJson::Reader &r, const QString &key,
                              std::optional<E> (*fromRaw)(const QString &))
{
    // A missing value returns early without a message of its own; the reader has to have recorded
    // that failure, since fromJson looks only at the reader's state.
    const auto text = r.required<QString>(key);
    if (!text)
        return std::nullopt;
    const auto value = fromRaw(*text);
    // Both texts go into one arg() call, so a "%1" inside the file's value is not substituted
    // again. The value "hd4k" gives: key 'quality': unknown value 'hd4k'.
    if (!value)
        r.fail(QStringLiteral("key '%1': unknown value '%2'").arg(key, *text));
    return value;
}

} // namespace

// MARK: - TVDurationFilter

QString rawValue(TVDurationFilter filter) { return rawOf(kDurations, filter); }
std::optional<TVDurationFilter> durationFilterFromRaw(const QString &raw) { return lookupRaw(kDurations, raw); }
const QList<TVDurationFilter> &allDurationFilters()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this initialisation thread-safe.
    static const QList<TVDurationFilter> cases = casesOf(kDurations);
    return cases;
}

// The tokens already contain percent escapes; encoding them once more would turn each "%" into
// "%25". nullopt means that no token is wanted. liveOnly shares its token with channels of kind
// youtubeLive.
std::optional<QString> youtubeSPParameter(TVDurationFilter filter)
{
    switch (filter) {
    case TVDurationFilter::any: return std::nullopt;
    case TVDurationFilter::short_: return QStringLiteral("EgIYAQ%3D%3D");
    case TVDurationFilter::medium: return QStringLiteral("EgIYAw%3D%3D");
    case TVDurationFilter::long_: return QStringLiteral("EgIYAg%3D%3D");
    case TVDurationFilter::liveOnly: return QLatin1String(kLiveSPParameter);
    }
    return std::nullopt;
}

// MARK: - TVFreshnessFilter

QString rawValue(TVFreshnessFilter filter) { return rawOf(kFreshness, filter); }
std::optional<TVFreshnessFilter> freshnessFilterFromRaw(const QString &raw) { return lookupRaw(kFreshness, raw); }
const QList<TVFreshnessFilter> &allFreshnessFilters()
{
    static const QList<TVFreshnessFilter> cases = casesOf(kFreshness);
    return cases;
}

std::optional<QString> youtubeSPParameter(TVFreshnessFilter filter)
{
    switch (filter) {
    case TVFreshnessFilter::any: return std::nullopt;
    case TVFreshnessFilter::thisWeek: return QStringLiteral("EgIIAw%3D%3D");
    case TVFreshnessFilter::thisMonth: return QStringLiteral("EgIIBA%3D%3D");
    }
    return std::nullopt;
}

// MARK: - TVLanguageFilter

QString rawValue(TVLanguageFilter filter) { return rawOf(kLanguages, filter); }
std::optional<TVLanguageFilter> languageFilterFromRaw(const QString &raw) { return lookupRaw(kLanguages, raw); }
const QList<TVLanguageFilter> &allLanguageFilters()
{
    static const QList<TVLanguageFilter> cases = casesOf(kLanguages);
    return cases;
}

// The word must be lower-case, because searchTextWithHint looks for it in lower-cased text; with a
// capital it would never be found and would be appended every time.
std::optional<QString> searchHint(TVLanguageFilter filter)
{
    switch (filter) {
    case TVLanguageFilter::auto_: return std::nullopt;
    case TVLanguageFilter::turkish: return QString::fromUtf8("türkçe");
    case TVLanguageFilter::english: return QStringLiteral("english");
    }
    return std::nullopt;
}

// MARK: - TVQualityPreference

QString rawValue(TVQualityPreference quality) { return rawOf(kQualities, quality); }
std::optional<TVQualityPreference> qualityPreferenceFromRaw(const QString &raw) { return lookupRaw(kQualities, raw); }
const QList<TVQualityPreference> &allQualityPreferences()
{
    static const QList<TVQualityPreference> cases = casesOf(kQualities);
    return cases;
}

// audioOnly gives 0, and so does a value outside the enumeration, so callers must handle 0
// separately from a real height.
int maxHeight(TVQualityPreference quality)
{
    switch (quality) {
    case TVQualityPreference::hd1080: return 1080;
    case TVQualityPreference::hd720: return 720;
    case TVQualityPreference::sd480: return 480;
    case TVQualityPreference::audioOnly: return 0;
    }
    return 0;
}

// Display text, not the stored form: qualityPreferenceFromRaw does not accept "1080p".
QString label(TVQualityPreference quality)
{
    switch (quality) {
    case TVQualityPreference::hd1080: return QStringLiteral("1080p");
    case TVQualityPreference::hd720: return QStringLiteral("720p");
    case TVQualityPreference::sd480: return QStringLiteral("480p");
    case TVQualityPreference::audioOnly: return QStringLiteral("Radio");
    }
    return QString();
}

// MARK: - TVChannelFilter

QString TVChannelFilter::searchTextWithHint(const QString &searchText) const
{
    // With turkish, "haber" becomes "haber türkçe"; with english, "English news" stays as it is
    // because the word is already there. The test is for a substring, so the word also counts
    // inside a longer one. An empty text gains a leading space.
    const auto hint = searchHint(language);
    if (!hint || searchText.toLower().contains(*hint))
        return searchText;
    return searchText + QLatin1Char(' ') + *hint;
}

// Only one token is returned, so the order of the tests is the priority: channel kind, then
// duration, then freshness. A filter with short_ and thisWeek sends just the duration token and
// the freshness choice has no effect; on a youtubeLive channel both are ignored.
std::optional<QString> TVChannelFilter::youtubeSearchParameter(TVChannelSourceKind kind) const
{
    if (kind == TVChannelSourceKind::youtubeLive)
        return QLatin1String(kLiveSPParameter);
    if (duration != TVDurationFilter::any)
        return youtubeSPParameter(duration);
    if (freshness != TVFreshnessFilter::any)
        return youtubeSPParameter(freshness);
    return std::nullopt;
}

// All five keys are required, unlike the optional keys of a channel: there are no defaults here,
// and one bad key rejects the whole filter.
std::optional<TVChannelFilter> TVChannelFilter::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    const auto duration = requiredEnum(r, QStringLiteral("duration"), &durationFilterFromRaw);
    const auto freshness = requiredEnum(r, QStringLiteral("freshness"), &freshnessFilterFromRaw);
    const auto language = requiredEnum(r, QStringLiteral("language"), &languageFilterFromRaw);
    const auto quality = requiredEnum(r, QStringLiteral("quality"), &qualityPreferenceFromRaw);
    const auto sponsorBlock = r.required<bool>(QStringLiteral("sponsorBlockEnabled"));
    // Checked once after all the reads; the optionals below may be dereferenced only because a
    // failed read ends here. On success `error` is left untouched.
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }
    // Positional initialisation: the order must match the member declarations of TVChannelFilter.
    return TVChannelFilter{*duration, *freshness, *language, *quality, *sponsorBlock};
}

// Writes all five keys even at their default values, since fromJson accepts no gaps; the key names
// must stay equal to those read there.
QJsonObject TVChannelFilter::toJson() const
{
    return QJsonObject{
        {QStringLiteral("duration"), rawValue(duration)},
        {QStringLiteral("freshness"), rawValue(freshness)},
        {QStringLiteral("language"), rawValue(language)},
        {QStringLiteral("quality"), rawValue(quality)},
        {QStringLiteral("sponsorBlockEnabled"), sponsorBlockEnabled},
    };
}
