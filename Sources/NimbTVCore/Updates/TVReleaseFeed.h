#pragma once
// The release feed: an RSS document in the appcast convention whose items carry
// "sparkle:"-prefixed elements and enclosure attributes. The parser turns items into
// NimbTVAppReleaseInfo records, keeps those that run on this system and picks the
// newest.
//
// Which items run here. Releases are AppImages, which do not depend on the kernel
// version, so an item for "linux" (or naming no system) runs on any distribution
// and its minimum system version is not compared with anything. An item may
// instead name a distribution by its os-release ID ("debian", "ubuntu"): it then
// runs only on that distribution, and its minimum system version is compared with
// the distribution's VERSION_ID ("12", "22.04"). A distribution without a
// VERSION_ID (a rolling release such as Debian sid or Arch) meets every minimum.
//
// Pure computations on their inputs; any thread (currentDistribution reads one
// small file). Nothing here fails: bad or oversized input yields no releases,
// malformed XML yields the items closed before the fault. External entities are
// never resolved (QXmlStreamReader does not).

#include "NimbAppVersion.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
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

// The running distribution as os-release describes it.
struct NimbTVDistribution
{
    QString id; // ID, lower case ("debian"); empty when unknown
    QString versionID; // VERSION_ID ("12"); empty on rolling releases or when unknown

    friend bool operator==(const NimbTVDistribution &, const NimbTVDistribution &) = default;
};

namespace NimbTVAppcastParser {

inline constexpr qsizetype maxFeedBytes = 5 * 1024 * 1024;

// ID and VERSION_ID of an os-release file (KEY=value lines, values optionally in
// single or double quotes, comments after #). Missing keys stay empty.
NimbTVDistribution parseOSRelease(const QByteArray &text);
// The first of the files that can be read (empty when none can).
NimbTVDistribution readDistribution(const QStringList &osReleasePaths);
// This machine's: /etc/os-release, else /usr/lib/os-release.
NimbTVDistribution currentDistribution();

// Whether an item that declares operating system `os` (and the given minimum
// system version, when it has one) runs on `system` (see the top of this file).
bool isCompatibleSystem(const std::optional<QString> &os, const std::optional<QString> &minimumSystemVersion,
                        const NimbTVDistribution &system);

// Items in feed order; empty for empty or oversized input.
QList<NimbTVAppReleaseInfo> parseItems(const QByteArray &feed);

// Whether the bytes are a release feed at all: well-formed XML within the size
// limit whose root element is "rss". A feed without items is one; an error
// page, a truncated document or other text is not.
bool isReleaseFeed(const QByteArray &feed);

// The newest release that runs on `system`; ties keep the earlier item.
std::optional<NimbTVAppReleaseInfo> latestCompatibleRelease(const QByteArray &feed,
                                                            const NimbTVDistribution &system);

// Digit runs compare by value, other characters one by one; true when a sorts after b.
bool numericGreater(const QString &a, const QString &b);

} // namespace NimbTVAppcastParser
