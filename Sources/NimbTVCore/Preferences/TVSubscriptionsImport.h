#pragma once
// Reads the subscriptions list exported from YouTube ("subscriptions.csv": channel
// id, channel address, channel title) into a clean list of entries.
//
// parseCSV never fails: rows it cannot use are skipped. readFile adds the file
// around it and reports, with a bilingual message, a file that cannot be read,
// is not UTF-8 text or holds no usable row; on error nothing is returned, so the
// caller's library stays as it was.
//
// Threading: pure functions, usable from any thread; readFile blocks on the file.

#include "NimbLanguage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouTubeSubscriptionEntry
{
    QString channelID;  // trimmed, never empty
    QString channelURL; // trimmed, starts with "http" in any case, ends in "/videos"
    QString title;      // trimmed, never empty

    bool operator==(const YouTubeSubscriptionEntry &) const = default;
};

struct TVSubscriptionsImportError
{
    enum class Kind {
        unreadable, // missing, a folder, or no permission
        notText,    // not valid UTF-8
        noChannels, // read, but no row named a channel
    };
    Kind kind = Kind::unreadable;
    QString path;

    QString description(NimbLanguage language = NimbLanguage::current()) const;
    bool operator==(const TVSubscriptionsImportError &) const = default;
};

namespace YouTubeSubscriptionsParser {

// The usable rows of the file's text, in file order: the header row, rows with
// fewer than three fields, without an http(s) address, with an empty id or title,
// and later rows repeating an id (compared exactly) are skipped.
QList<YouTubeSubscriptionEntry> parseCSV(const QString &text);

// One line into its fields: double quotes toggle quoting and are dropped; a comma
// outside quotes ends a field. Always at least one field.
QStringList splitRow(const QString &line);

// Reads the file as UTF-8 (a leading byte-order mark is allowed) and parses it.
std::optional<QList<YouTubeSubscriptionEntry>> readFile(const QString &path,
                                                        TVSubscriptionsImportError *error = nullptr);

} // namespace YouTubeSubscriptionsParser
