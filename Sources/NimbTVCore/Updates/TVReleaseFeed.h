#pragma once
// The release feed: an RSS document in the appcast convention whose items carry
// "sparkle:"-prefixed elements and enclosure attributes. The parser turns items into
// NimbTVAppReleaseInfo records, keeps those that run on this system and picks the
// newest.
//
// Pure computations on their inputs; any thread. Nothing here fails: bad or
// oversized input yields no releases, malformed XML yields the items closed before
// the fault. External entities are never resolved (QXmlStreamReader does not).

#include "NimbAppVersion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

struct NimbTVAppReleaseInfo
{
    QString title;
    QString shortVersion;
    QString buildVersion;
    std::optional<QUrl> downloadURL;
    std::optional<QUrl> releaseNotesURL;
    std::optional<QString> minimumSystemVersion;
    std::optional<QString> operatingSystem;
    std::optional<QString> pubDate; // as written in the feed, never parsed
    std::optional<QString> summary;

    std::optional<NimbSemVer> semVer() const;
    // The trimmed build as a signed 64-bit decimal (optional sign); nothing otherwise.
    std::optional<qint64> numericBuild() const;
    // Strictly newer than the given application version (semantic triple first,
    // then build numbers; non-semantic versions compare as numeric text).
    bool isNewer(const NimbAppVersion &version) const;

    friend bool operator==(const NimbTVAppReleaseInfo &, const NimbTVAppReleaseInfo &) = default;
};

namespace NimbTVAppcastParser {

inline constexpr qsizetype maxFeedBytes = 5 * 1024 * 1024;

// Operating-system names an item may declare and still be installed here.
// Absent or empty also qualifies.
bool isCompatibleOperatingSystem(const QString &os);

// The running system's version as major.minor.patch (missing parts are 0).
QString currentSystemVersionString();

// Items in feed order; empty for empty or oversized input.
QList<NimbTVAppReleaseInfo> parseItems(const QByteArray &feed);

// The newest compatible release; ties keep the earlier item.
std::optional<NimbTVAppReleaseInfo> latestCompatibleRelease(const QByteArray &feed,
                                                            const QString &currentSystemVersion);

// Digit runs compare by value, other characters one by one; true when a sorts after b.
bool numericGreater(const QString &a, const QString &b);

} // namespace NimbTVAppcastParser
