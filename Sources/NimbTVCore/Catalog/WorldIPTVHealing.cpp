// Name keys shared by every catalog source, the test of stream addresses the
// player can open, and the healing of saved channels from a new catalog.

#include "WorldIPTVCatalogService.h"

#include "NimbCharacterClass.h"
#include "WorldIPTVConversion.h"

#include <QHash>

#include <algorithm>

namespace {

// Addresses that are known not to play: re-streaming relays, edge servers that
// refuse outside players, and retired mirrors of listed channels.
const char *const kRefusedFragments[] = {
    "live.restreamer-tr.net/",
    "yayin.canlitvlive.io/",
    "edge1.tvstreamhub.com/",
    "edge2.tvstreamhub.com/",
    "tv-trtbelgesel2.live.trt.com.tr/",
    "blutv_beyaztv2/live.m3u8",
    "blutv_kanal7_live/live.m3u8",
    "dogusdigital-cdn.ercdn.net/natgeo",
};

const char *const kRefusedEndings[] = {".mpd", ".flv", ".rtmp", ".rtsp", ".mms", ".mkv", ".avi"};

// Programmes built from a catalog stream (see WorldIPTVConversion::toTVProgram).
bool isCatalogProgram(const TVProgram &program)
{
    return program.id.startsWith(QLatin1String("world_"));
}

bool playedByCatalogProgram(const TVChannel &channel, const QString &address)
{
    return std::any_of(channel.programs.cbegin(), channel.programs.cend(), [&](const TVProgram &program) {
        return isCatalogProgram(program) && program.directStreamURLString == address;
    });
}

// The address the user brought (imported from a playlist or typed), if the
// channel has one: its address is the user's unless a catalog programme plays
// it. Heals of earlier versions kept the user's address as the first backup
// behind the catalog's; that address counts as the user's too.
std::optional<QString> usersOwnAddress(const TVChannel &channel)
{
    if (!channel.queryOrURL.isEmpty() && !playedByCatalogProgram(channel, channel.queryOrURL))
        return channel.queryOrURL;
    if (!channel.backupStreamURLStrings.isEmpty()
        && !playedByCatalogProgram(channel, channel.backupStreamURLStrings.first()))
        return channel.backupStreamURLStrings.first();
    return std::nullopt;
}

qsizetype streamIndexOf(const WorldIPTVChannel &channel, const QString &address)
{
    for (qsizetype i = 0; i < channel.streams.size(); ++i) {
        if (channel.streams[i].url == address)
            return i;
    }
    return -1;
}

QMap<QString, QString> cleanHeaders(const WorldIPTVStream &stream)
{
    QMap<QString, QString> headers;
    const QMap<QString, QString> raw = stream.httpHeaders();
    for (auto it = raw.begin(); it != raw.end(); ++it)
        headers.insert(it.key(), WorldIPTVCatalogService::withoutControlCharacters(it.value()));
    return headers;
}

} // namespace

QString WorldIPTVCatalogService::normalizeMatchName(const QString &name)
{
    static const std::pair<char16_t, char16_t> replacements[] = {
        {u'Ç', u'c'}, {u'ç', u'c'}, {u'Ğ', u'g'}, {u'ğ', u'g'}, {u'İ', u'i'}, {u'I', u'i'}, {u'ı', u'i'},
        {u'Ö', u'o'}, {u'ö', u'o'}, {u'Ş', u's'}, {u'ş', u's'}, {u'Ü', u'u'}, {u'ü', u'u'},
    };
    QString text = name;
    for (const auto &[from, to] : replacements)
        text.replace(QChar(from), QChar(to));
    text = text.toLower();
    QString out;
    out.reserve(text.size());
    // Walk code points so letters outside the basic plane are judged whole.
    for (const char32_t ucs4 : text.toUcs4()) {
        if (NimbCharacterClass::isAlphanumeric(ucs4))
            out.append(QString::fromUcs4(&ucs4, 1));
    }
    return out;
}

bool WorldIPTVCatalogService::isPlayableAVPlayerStreamURL(const QString &text)
{
    if (!isValidHTTPURL(text))
        return false;
    QString part = text.toLower();
    const qsizetype query = part.indexOf(QLatin1Char('?'));
    if (query >= 0)
        part.truncate(query);
    for (const char *ending : kRefusedEndings) {
        if (part.endsWith(QLatin1String(ending)))
            return false;
    }
    if (part.contains(QLatin1String("/dash/")) && part.contains(QLatin1String(".mpd")))
        return false;
    for (const char *fragment : kRefusedFragments) {
        if (part.contains(QLatin1String(fragment)))
            return false;
    }
    return true;
}

WorldIPTVHealResult WorldIPTVCatalogService::healSavedChannels(const QList<TVChannel> &channels,
                                                               const WorldIPTVCatalogSnapshot &snapshot,
                                                               NimbLanguage language)
{
    WorldIPTVHealResult result{channels, 0};
    if (channels.isEmpty() || snapshot.channels.isEmpty())
        return result;

    QHash<QString, const WorldIPTVChannel *> byID;
    QHash<QString, const WorldIPTVChannel *> byCountryName;
    QHash<QString, const WorldIPTVChannel *> byName;
    for (const WorldIPTVChannel &channel : snapshot.channels) {
        byID.insert(channel.id.toLower(), &channel);
        const QString key = normalizeMatchName(channel.name);
        if (key.isEmpty())
            continue;
        const QString countryKey = channel.countryCode + QStringLiteral("::") + key;
        if (!byCountryName.contains(countryKey))
            byCountryName.insert(countryKey, &channel);
        if (!byName.contains(key))
            byName.insert(key, &channel);
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (TVChannel &c : result.channels) {
        if (c.sourceKind != TVChannelSourceKind::iptvStream)
            continue;
        const WorldIPTVChannel *m = nullptr;
        if (c.epgChannelID)
            m = byID.value(c.epgChannelID->toLower(), nullptr);
        const QString key = normalizeMatchName(c.name);
        if (!m && c.countryCode && !c.countryCode->toUpper().isEmpty())
            m = byCountryName.value(c.countryCode->toUpper() + QStringLiteral("::") + key, nullptr);
        if (!m)
            m = byName.value(key, nullptr);
        if (!m || m->streams.isEmpty())
            continue;

        const std::optional<QString> own = usersOwnAddress(c);
        const qsizetype ownStream = own ? streamIndexOf(*m, *own) : -1;
        QString primary;
        QStringList backups;
        QMap<QString, QString> headers;
        if (own) {
            // The user's address stays first; the catalog's follow as backups.
            primary = *own;
            for (const WorldIPTVStream &stream : m->streams) {
                if (stream.url != *own)
                    backups.append(stream.url);
            }
            if (ownStream >= 0)
                headers = cleanHeaders(m->streams[ownStream]);
            else if (*own == c.queryOrURL)
                headers = c.httpHeaders;
        } else {
            primary = m->streams.first().url;
            for (qsizetype i = 1; i < m->streams.size(); ++i)
                backups.append(m->streams[i].url);
            headers = cleanHeaders(m->streams.first());
        }

        const bool verified = m->isVerifiedHealthy();
        const bool needsHealing = c.queryOrURL != primary || c.backupStreamURLStrings != backups
            || c.httpHeaders != headers || (!c.logoURLString && m->logoURLString)
            || (c.healthStatus == TVChannelHealthStatus::dead && verified);
        if (!needsHealing)
            continue;

        // A dead channel that got another address to try is unknown again.
        const bool addressChanged =
            c.queryOrURL != primary || (own && c.backupStreamURLStrings != backups);
        QList<TVProgram> programs;
        if (own) {
            // The user's own programme keeps its place in front of the catalog's;
            // without one, the next tune lists the addresses in this order.
            for (const TVProgram &program : std::as_const(c.programs)) {
                if (!isCatalogProgram(program) && program.directStreamURLString == *own)
                    programs.append(program);
            }
        }
        if (!own || !programs.isEmpty()) {
            for (qsizetype i = 0; i < m->streams.size(); ++i) {
                if (i == ownStream)
                    continue;
                if (auto program = WorldIPTVConversion::toTVProgram(*m, i, language))
                    programs.append(std::move(*program));
            }
        }
        c.queryOrURL = primary;
        c.backupStreamURLStrings = backups;
        c.httpHeaders = headers;
        if (!c.logoURLString)
            c.logoURLString = m->logoURLString;
        if (!c.epgChannelID)
            c.epgChannelID = m->id;
        c.programs = std::move(programs);
        c.currentProgramIndex = 0;
        if (verified)
            c.healthStatus = TVChannelHealthStatus::healthy;
        else if (c.healthStatus == TVChannelHealthStatus::dead && addressChanged)
            c.healthStatus = TVChannelHealthStatus::unknown;
        c.lastRefreshedAt = now;
        ++result.healedCount;
    }
    return result;
}
