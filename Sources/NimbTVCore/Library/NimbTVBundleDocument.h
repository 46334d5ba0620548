#pragma once
// A channel pack: one JSON document carrying profiles (with their channels),
// mosaic presets and daily schedule rules from one library to another. Used for
// ".nimbtv" export/import ("NimbTV-Pack.nimbtv") and for the folder sync copy
// "NimbTV-Sync.nimbtv". Reading and writing the file belong to the callers.
//
// JSON: all six keys required; nested records in their library-file forms;
// "exportedAt" an internet date-time with whole seconds. schemaVersion and
// appName are not checked. PINs travel as hash texts only (TVProfile).
// A pack comes from elsewhere: decoding cleans profile, channel and preset names
// by the rule for text from outside (NimbOutsideText: control, bidi and
// zero-width characters), falls back for a name left empty to the name of the
// channel's address or to the pack's file name, leaves out a channel whose
// address is longer than any real one, and cuts every other text to its limit
// (TVProfile::cutToLimits), counting what it cut or left out.
//
// Threading: plain values and pure functions, any thread.
// Errors: decodeJSON() and readFile() return nothing and fill a
// NimbTVBundleError with a bilingual description saying why; nothing is
// half-read. merge() cannot fail.

#include "NimbLanguage.h"
#include "TVProfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct NimbTVBundleError
{
    enum class Kind {
        notJSON,       // not a JSON object at all
        missingKey,    // one of the six keys is missing or null
        wrongType,     // a key holds the wrong kind of value
        invalidRecord, // a profile, channel, preset or rule failed its own decoding
        invalidDate,   // "exportedAt" or a channel date is not an ISO-8601 date
        fileMissing,   // readFile: nothing at the path, or not a regular file
        fileTooLarge,  // readFile: larger than its cap; not read
        fileUnreadable, // readFile: the file could not be opened or read
    };
    Kind kind = Kind::notJSON;
    QString key;    // the top-level key concerned; empty for notJSON and the file kinds
    QString detail; // the parser's, decoder's or system's own message (English, for logs)
    qint64 maxBytes = 0; // the cap, for fileTooLarge

    QString description(NimbLanguage language = NimbLanguage::current()) const;
    friend bool operator==(const NimbTVBundleError &, const NimbTVBundleError &) = default;
};

struct NimbTVBundleMergeResult
{
    QList<TVProfile> profiles;
    QList<MultiviewMosaicPreset> mosaics;
    QList<TVScheduleRule> rules;
    qint64 addedProfiles = 0;
    qint64 addedChannels = 0;
    qint64 addedMosaics = 0;
    qint64 addedRules = 0;

    friend bool operator==(const NimbTVBundleMergeResult &, const NimbTVBundleMergeResult &) = default;
};

struct NimbTVBundleDocument
{
    qint64 schemaVersion = 1;
    QDateTime exportedAt{};
    QString appName = QStringLiteral("NimbTV");
    QList<TVProfile> profiles{};
    QList<MultiviewMosaicPreset> mosaicPresets{};
    QList<TVScheduleRule> scheduleRules{};

    static constexpr qint64 currentSchemaVersion = 1;
    static QString defaultAppName() { return QStringLiteral("NimbTV"); }
    static QString exportFileName() { return QStringLiteral("NimbTV-Pack.nimbtv"); }
    static QString syncFileName() { return QStringLiteral("NimbTV-Sync.nimbtv"); }

    // What writers put in a pack: schema 1, "NimbTV", the lists as given and
    // `now` (whole seconds, UTC) as the export time.
    static NimbTVBundleDocument forExport(const QList<TVProfile> &profiles, const QList<MultiviewMosaicPreset> &presets,
                                          const QList<TVScheduleRule> &rules,
                                          const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Pretty-printed UTF-8 JSON, keys sorted at every level.
    QByteArray encodeJSON() const;
    // `fileName`: the pack's file name, for names cleaning leaves empty (the
    // export name when empty); `textsCut`, when given, gets how many texts were
    // cut or left out for their length.
    static std::optional<NimbTVBundleDocument> decodeJSON(const QByteArray &bytes, NimbTVBundleError *error = nullptr,
                                                          const QString &fileName = QString(),
                                                          qint64 *textsCut = nullptr);
    // Reads and decodes the pack file at `path`, refusing unread one larger
    // than `maxBytes`. Blocks for the read: call it off the GUI thread.
    static std::optional<NimbTVBundleDocument> readFile(const QString &path, qint64 maxBytes,
                                                        NimbTVBundleError *error = nullptr,
                                                        qint64 *textsCut = nullptr);

    // The pack without what a pack from elsewhere must not bring: channels
    // whose stream address (IPTV, external live page, local folder) is not an
    // http(s) address, such backup addresses and programme addresses (the
    // programme is left out), and headers whose name or value holds a control
    // character (CR, LF, NUL...). Channels are renumbered; a remembered channel
    // that was left out is forgotten. `droppedCount` gets the number of
    // channels, addresses, programmes and headers left out.
    NimbTVBundleDocument withUnsafeEntriesDropped(qint64 *droppedCount = nullptr) const;

    // Merges an incoming pack into the current lists without removing or
    // overwriting anything: a profile matching by id or by name (ignoring case)
    // takes the incoming channels it lacks (same id, or same source kind and
    // address ignoring case, counts as present) and is renumbered; any other
    // profile is appended whole. Presets are skipped by id or name (ignoring
    // case), rules by id. Appended presets and rules are pointed at the local
    // profile and channels their incoming ones matched (a rule's target profile
    // and channel, a preset's channel ids); nothing else is rewritten. Pure.
    static NimbTVBundleMergeResult merge(const NimbTVBundleDocument &bundle, const QList<TVProfile> &profiles,
                                         const QList<MultiviewMosaicPreset> &existingMosaics,
                                         const QList<TVScheduleRule> &existingRules);

    friend bool operator==(const NimbTVBundleDocument &, const NimbTVBundleDocument &) = default;
};
