#pragma once
// What the user watches: numbered channels of a profile and their programmes.
//
// TVChannel and TVProgram are plain values (copied, compared, stored; never shared
// by reference), written into the library file, channel packs and the favourite
// programme list. The factories `make` normalise (see each); assigning a field
// later stores the value unchanged.
//
// JSON: keys equal the field names. The decoders are tolerant: only the
// identifying keys are required (channel: id, channelNumber, name, queryOrURL;
// programme: id, title), every other key falls back to its documented default.
// A missing required key, a value of the wrong JSON type, a malformed UUID or an
// unknown enumeration string fails the record; unknown keys are ignored; a null
// value counts as missing. Both decoders apply the same normalisation as `make`.
// Absent optionals are left out when writing; dates are ISO-8601 UTC with whole
// seconds.
//
// Threading: plain values and pure functions, usable from any thread.

#include "NimbLanguage.h"
#include "TVChannelFilter.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

// ---------------------------------------------------------------------------
// How a channel's or programme's source text is read.
enum class TVChannelSourceKind {
    youtubeInterest,         // a topic searched on YouTube
    youtubeLive,             // a search for live broadcasts on YouTube
    youtubeHandleOrPlaylist, // a YouTube handle, channel address or playlist
    iptvStream,              // the address of an IPTV stream
    twitchOrExternalLive,    // the page of a live stream on another video site
    localFolder,             // the path of a local folder of video files
};

QString rawValue(TVChannelSourceKind kind);
// Exact, case-sensitive match of the raw strings.
std::optional<TVChannelSourceKind> sourceKindFromRaw(const QString &raw);
const QList<TVChannelSourceKind> &allSourceKinds();
// Short upper-case labels ("TOPIC" / "İLGİ", ...).
QString badgeEN(TVChannelSourceKind kind);
QString badgeTR(TVChannelSourceKind kind);
QString badge(TVChannelSourceKind kind, NimbLanguage language = NimbLanguage::current());

// ---------------------------------------------------------------------------
// What the stream health probes last found.
enum class TVChannelHealthStatus { unknown, checking, healthy, dead };

QString rawValue(TVChannelHealthStatus status);
std::optional<TVChannelHealthStatus> healthStatusFromRaw(const QString &raw);
const QList<TVChannelHealthStatus> &allHealthStatuses();

// ---------------------------------------------------------------------------
// One programme of a channel: an on-demand video, a live broadcast or a local file.
struct TVProgram
{
    QString id{}; // identity within its source; the video id for YouTube
    QString title{};
    QString creator{};
    double durationSeconds = 0; // never negative or non-finite after make/fromJson; 0 = live or unknown
    bool isLive = false;
    std::optional<QString> thumbnailURLString{};
    std::optional<QString> directStreamURLString{};
    TVChannelSourceKind sourceKind = TVChannelSourceKind::youtubeInterest;
    QMap<QString, QString> httpHeaders{};

    // The given fields with a negative, NaN or infinite duration stored as 0.
    static TVProgram make(TVProgram fields);

    // "LIVE" for live, IPTV or zero-length programmes; else "mm:ss" below an hour,
    // "h:mm:ss" from one hour on (hours unlimited), rounded half away from zero.
    QString formattedDuration() const;
    // The direct stream address when it parses; else the YouTube watch page of the
    // (percent-encoded) id; else the YouTube home page.
    QUrl watchURL() const;

    // Cuts every text to a length no real source needs (NimbOutsideText): title
    // and creator to maxNameLength, the id, addresses and header values to
    // maxAddressLength; a thumbnail or stream address or a header longer than
    // that is left out instead, since a cut one would point elsewhere. Returns how
    // many texts were cut or left out. Readers of files from elsewhere, and of a
    // library written before these limits, call it.
    qsizetype cutToLimits();

    // Normalises like make(). Requires "id" and "title".
    static std::optional<TVProgram> fromJson(const QJsonObject &object, QString *error = nullptr);
    // A non-finite duration (only possible through later assignment) is written as 0.
    QJsonObject toJson() const;

    friend bool operator==(const TVProgram &, const TVProgram &) = default;
};

// ---------------------------------------------------------------------------
// One numbered channel of a profile.
struct TVChannel
{
    QUuid id{}; // identity; never changes
    qint64 channelNumber = 1; // at least 1 after make/fromJson; position + 1 inside a profile
    QString name{};
    TVChannelSourceKind sourceKind = TVChannelSourceKind::youtubeInterest;
    QString queryOrURL{};
    QString categoryGroup{};
    std::optional<QString> epgChannelID{};
    std::optional<QString> logoURLString{};
    std::optional<QString> countryCode{}; // upper-cased by make/fromJson
    QMap<QString, QString> httpHeaders{};
    QStringList backupStreamURLStrings{};
    QString symbolName{};
    QString accentHex{};
    TVChannelFilter filter{};
    QList<TVProgram> programs{};
    qint64 currentProgramIndex = 0; // clamped into 0...count-1 by make/fromJson (0 when empty)
    bool isFavorite = false;
    TVChannelHealthStatus healthStatus = TVChannelHealthStatus::unknown;
    std::optional<QDateTime> lastRefreshedAt{};

    // Every field in declaration order, for designated initialisers; symbol and
    // accent may be left out (then derived).
    struct Fields
    {
        QUuid id{};
        qint64 channelNumber = 1;
        QString name{};
        TVChannelSourceKind sourceKind = TVChannelSourceKind::youtubeInterest;
        QString queryOrURL{};
        QString categoryGroup{};
        std::optional<QString> epgChannelID{};
        std::optional<QString> logoURLString{};
        std::optional<QString> countryCode{};
        QMap<QString, QString> httpHeaders{};
        QStringList backupStreamURLStrings{};
        std::optional<QString> symbolName{};
        std::optional<QString> accentHex{};
        TVChannelFilter filter{};
        QList<TVProgram> programs{};
        qint64 currentProgramIndex = 0;
        bool isFavorite = false;
        TVChannelHealthStatus healthStatus = TVChannelHealthStatus::unknown;
        std::optional<QDateTime> lastRefreshedAt{};
    };

    // Normalises: number raised to at least 1, country code upper-cased, missing
    // symbol and accent derived (TVGuideHelper::suggestedSymbol / accentHex),
    // programme index clamped. Programmes are taken as given.
    static TVChannel make(Fields fields);

    // "%02d" of the channel number: 01, 12, 100.
    QString formattedNumber() const;
    std::optional<TVProgram> currentProgram() const;
    // Absent with fewer than 2 (next) or 3 (later) programmes.
    std::optional<TVProgram> nextProgram() const;
    std::optional<TVProgram> laterProgram() const;
    // Live source kinds always; else the current programme's isLive.
    bool isLiveChannel() const;
    // The logo address when present (even empty), else the current programme's thumbnail.
    std::optional<QString> displayThumbnailURLString() const;
    // The country's flag (or the globe) when the code has exactly two characters.
    std::optional<QString> flagEmoji() const;

    // Stores once the texts that repeat: across the channels (group, country,
    // symbol, accent, header names and values) and within each channel (an
    // IPTV channel's programme repeats its name, address and logo). Values
    // stay equal; only their storage is shared. Decoders call it: a file read
    // back would otherwise hold a copy of each text in every channel.
    static void shareRepeatedTexts(QList<TVChannel> &channels);

    // The same for a channel and its programmes: name, group, guide id, country,
    // symbol and accent to maxNameLength; the query or address (required, so cut
    // rather than left out) to maxAddressLength; a logo, backup address or header
    // longer than that left out.
    qsizetype cutToLimits();

    // Normalises like make(). Requires "id", "channelNumber", "name" and "queryOrURL".
    static std::optional<TVChannel> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    // True when the library file can hold `date` as lastRefreshedAt: valid, in
    // the years 1-9999 in UTC (written with four digits). toJson() leaves other
    // dates out: they could be read once but never written back readable.
    static bool isStorableDate(const QDateTime &date);

    friend bool operator==(const TVChannel &, const TVChannel &) = default;
};
