#pragma once
// A channel's choice of how its programme list is searched and played: video
// length, upload date, a search-language hint, the quality cap (or sound only)
// and SponsorBlock skipping. Stored inside every channel under "filter".
//
// The enumerations carry the exact values the discovery service puts into its
// requests (YouTube "sp" search-filter tokens, language words, picture heights).
// JSON: every key of the filter is required; enumerations are their raw strings,
// read case-sensitively; an unknown string, a missing/null key or a wrong type
// fails the record (and the channel that holds it).
//
// Threading: plain values and pure functions, usable from any thread.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

enum class TVChannelSourceKind; // TVChannel.h

// ---------------------------------------------------------------------------
// `short`, `long` and `auto` are C++ keywords, hence the trailing underscores.
enum class TVDurationFilter { any, short_, medium, long_, liveOnly };

QString rawValue(TVDurationFilter filter);
std::optional<TVDurationFilter> durationFilterFromRaw(const QString &raw);
const QList<TVDurationFilter> &allDurationFilters();
// Already percent-encoded "sp" token; absent for `any`.
std::optional<QString> youtubeSPParameter(TVDurationFilter filter);

// ---------------------------------------------------------------------------
enum class TVFreshnessFilter { any, thisWeek, thisMonth };

QString rawValue(TVFreshnessFilter filter);
std::optional<TVFreshnessFilter> freshnessFilterFromRaw(const QString &raw);
const QList<TVFreshnessFilter> &allFreshnessFilters();
std::optional<QString> youtubeSPParameter(TVFreshnessFilter filter);

// ---------------------------------------------------------------------------
enum class TVLanguageFilter { auto_, turkish, english };

QString rawValue(TVLanguageFilter filter); // "auto", "turkish", "english"
std::optional<TVLanguageFilter> languageFilterFromRaw(const QString &raw);
const QList<TVLanguageFilter> &allLanguageFilters();
// Word appended to searches; absent for `auto_`.
std::optional<QString> searchHint(TVLanguageFilter filter);

// ---------------------------------------------------------------------------
enum class TVQualityPreference { hd1080, hd720, sd480, audioOnly };

QString rawValue(TVQualityPreference quality);
std::optional<TVQualityPreference> qualityPreferenceFromRaw(const QString &raw);
const QList<TVQualityPreference> &allQualityPreferences();
// Highest picture height in pixel rows; 0 = sound only.
int maxHeight(TVQualityPreference quality);
// "1080p", "720p", "480p", "Radio": the same text in every language.
QString label(TVQualityPreference quality);

// ---------------------------------------------------------------------------
struct TVChannelFilter
{
    TVDurationFilter duration = TVDurationFilter::any;
    TVFreshnessFilter freshness = TVFreshnessFilter::any;
    TVLanguageFilter language = TVLanguageFilter::auto_;
    TVQualityPreference quality = TVQualityPreference::hd1080;
    bool sponsorBlockEnabled = true;

    // The filter of a channel whose stored record has none (the member defaults).
    static TVChannelFilter defaultFilter() { return TVChannelFilter{}; }

    // The search text with the language hint appended (after a blank) unless the
    // lower-cased text already contains it.
    QString searchTextWithHint(const QString &searchText) const;
    // At most one "sp" token: live searches always use the live token; otherwise
    // the duration's, else the freshness's; absent for a plain search.
    std::optional<QString> youtubeSearchParameter(TVChannelSourceKind kind) const;

    static std::optional<TVChannelFilter> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const TVChannelFilter &, const TVChannelFilter &) = default;
};
