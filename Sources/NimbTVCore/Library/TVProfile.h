#pragma once
// The user library as values: one profile (a named, numbered channel line-up
// with its own icon, accent, remembered channels and optional PIN lock) and the
// whole library snapshot, the unit the profile store saves and loads as
// "library.json" and that channel packs carry profiles of.
//
// JSON: keys equal the field names; absent optionals are left out; a null value
// counts as missing; unknown keys are ignored. The decoders require only the
// identifying keys (profile: "id", "name"; snapshot: "profiles",
// "activeProfileID") and give every other key its default; a wrong JSON type, a
// failing nested record or a date that is not an internet date-time with whole
// seconds ("2026-03-01T09:15:02Z") fails the record and with it the document.
//
// PINs: `pinCode` holds a salted hash text (TVPinHash), never the digits. make()
// and fromJson() both turn an empty PIN into none and hash any clear value, so
// a legacy clear PIN read from an old file is hashed in memory at once and the
// next save writes only the hash. toJson() hashes a clear value that was
// assigned to the field directly, so the digits never reach a file either way.
//
// Threading: plain values and pure functions, any thread. make()/fromJson() may
// spend some milliseconds hashing a clear PIN.

#include "DynamicTVSourceEntry.h"
#include "ScheduledDVRRule.h"
#include "TVChannel.h"
#include "TVComfortSettings.h"
#include "TVSavedPhraseNote.h"
#include "TVScheduleRules.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct TVProfile
{
    QUuid id{};
    QString name{};
    QString iconName = QStringLiteral("tv.fill");
    QString accentHex = QStringLiteral("#7CA4FF");
    QList<TVChannel> channels{}; // dial order; numbered 1...n by make/fromJson
    std::optional<QUuid> activeChannelID{};
    std::optional<QUuid> lastChannelID{};
    std::optional<QString> pinCode{}; // a TVPinHash text; none = no lock

    // The initialiser: renumbers the channels 1...n in list order (nothing else of
    // a channel changes), stores an empty PIN as none and hashes a clear PIN.
    static TVProfile make(TVProfile fields);

    // True when a non-empty PIN is stored.
    bool isPINProtected() const;
    // True when the profile has a PIN and `candidate` is it. A profile without a
    // PIN verifies nothing (false).
    bool verifyPIN(const QString &candidate) const;
    // Sets the lock from a clear PIN the user typed (hashed); empty removes it.
    void setPIN(const QString &clearPIN);

    // Cuts the name, icon and accent to NimbOutsideText::maxNameLength and every
    // channel to its limits (TVChannel::cutToLimits); returns how many texts were
    // cut or left out.
    qsizetype cutToLimits();

    // Normalises like make(). Requires "id" and "name".
    static std::optional<TVProfile> fromJson(const QJsonObject &object, QString *error = nullptr);
    // Every key except the absent optionals.
    QJsonObject toJson() const;

    friend bool operator==(const TVProfile &, const TVProfile &) = default;
};

struct TVLibrarySnapshot
{
    QList<TVProfile> profiles{};
    QUuid activeProfileID{};
    TVComfortSettings settings = TVComfortSettings::defaults();
    QStringList watchedVideoIDs{};  // oldest first
    QStringList dislikedVideoIDs{}; // oldest first
    QList<TVProgram> favoritePrograms{};
    QList<MultiviewMosaicPreset> mosaicPresets{};
    QList<TVScheduleRule> scheduleRules{};
    QList<ScheduledDVRRule> scheduledRecordings{};
    QList<TVSavedPhraseNote> savedNotes{};
    std::optional<QString> xmltvURLString{};
    std::optional<QString> syncFolderPath{};
    QStringList worldFavoriteChannelIDs{};
    std::optional<QString> quenvarisCatalogURL{};
    QList<DynamicTVSourceEntry> customCatalogSources{};

    // Limits the view model applies when it builds a snapshot; the snapshot
    // itself stores and reads lists of any length.
    static constexpr qsizetype maxWatchedVideoIDs = 400;
    static constexpr qsizetype maxDislikedVideoIDs = 300;
    static constexpr qsizetype maxFavoritePrograms = 200;
    static constexpr qsizetype maxSavedNotes = 300;

    // The library of a first start: one new profile named "Main TV"/"Ana TV" in
    // the current language (icon "sparkles.tv.fill", accent "#7CA4FF", no
    // channels, no PIN), active; default settings; every list empty. Each call
    // makes a new profile id.
    static TVLibrarySnapshot cleanDefault();

    // Adds `id` to an id history (watched, disliked) as its newest entry: an
    // earlier occurrence is moved to the end, and the oldest entries are dropped
    // while the history holds more than `cap` ids (cap below 0 counts as 0).
    static void recordHistoryID(QStringList &history, const QString &id, qsizetype cap);

    // This snapshot within the limits above: the newest watched and disliked ids
    // (the tail of each history), the first favourite programmes and notes, and
    // the world favourites sorted. Everything else unchanged.
    TVLibrarySnapshot limitedForSaving() const;

    // Cuts the profiles, favourite programmes and mosaic presets (name and
    // accent) to their limits (TVProfile::cutToLimits), and the channel names
    // and programme titles copied into scheduled recordings and notes (a
    // note's phrase texts to maxAddressLength; its own comment is the user's
    // and stays); leaves out a watched, disliked or favourite id longer than
    // maxNameLength, a guide, catalog or sync address, a note's watch address
    // or a custom catalog source longer than maxAddressLength (cut, they
    // would name something else); returns how many texts were cut or left
    // out. The store calls it on every library it reads, so a file written
    // before the limits holds no more once read.
    qsizetype cutToLimits();

    // Requires "profiles" and "activeProfileID"; checks neither that the list is
    // non-empty nor that the id names a profile (the store repairs both).
    static std::optional<TVLibrarySnapshot> fromJson(const QJsonObject &object, QString *error = nullptr);
    // All fifteen keys, lists even when empty; the three optional texts only when set.
    QJsonObject toJson() const;

    friend bool operator==(const TVLibrarySnapshot &, const TVLibrarySnapshot &) = default;
};

namespace TVLibraryDates {
// The one date form the library file and channel packs accept: an internet
// date-time with whole seconds and a zone, "2026-03-01T09:15:02Z" or
// "2026-03-01T12:15:02+03:00". Fractional seconds, a missing zone or a bare
// date are rejected.
bool isInternetDateTime(const QString &text);
} // namespace TVLibraryDates
