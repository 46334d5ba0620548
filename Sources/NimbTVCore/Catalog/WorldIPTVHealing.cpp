// Name keys shared by every catalog source, the test of stream addresses the
// player can open, and the healing of saved channels from a new catalog.

#include "WorldIPTVCatalogService.h"

#include "NimbCharacterClass.h"
#include "WorldIPTVConversion.h"

#include <QHash>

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

        const QString primary = m->streams.first().url;
        QStringList backups;
        for (qsizetype i = 1; i < m->streams.size(); ++i)
            backups.append(m->streams[i].url);
        QMap<QString, QString> headers;
        const QMap<QString, QString> raw = m->streams.first().httpHeaders();
        for (auto it = raw.begin(); it != raw.end(); ++it)
            headers.insert(it.key(), withoutControlCharacters(it.value()));

        // A channel the user brought (not linked to the catalog yet) keeps its own
        // address as the first backup when the catalog's replaces it; a later heal
        // recognises that kept address and leaves it in place.
        QStringList catalogAddresses = backups;
        catalogAddresses.prepend(primary);
        std::optional<QString> keptAddress;
        if (!c.epgChannelID && !c.queryOrURL.isEmpty() && !catalogAddresses.contains(c.queryOrURL))
            keptAddress = c.queryOrURL;
        else if (c.backupStreamURLStrings.size() == backups.size() + 1
                 && c.backupStreamURLStrings.mid(1) == backups
                 && !catalogAddresses.contains(c.backupStreamURLStrings.first()))
            keptAddress = c.backupStreamURLStrings.first();
        if (keptAddress)
            backups.prepend(*keptAddress);

        const bool verified = m->isVerifiedHealthy();
        const bool needsHealing = c.queryOrURL != primary || c.backupStreamURLStrings != backups
            || c.httpHeaders != headers || (!c.logoURLString && m->logoURLString)
            || (c.healthStatus == TVChannelHealthStatus::dead && verified);
        if (!needsHealing)
            continue;

        const bool addressChanged = c.queryOrURL != primary;
        c.queryOrURL = primary;
        c.backupStreamURLStrings = backups;
        c.httpHeaders = headers;
        if (!c.logoURLString)
            c.logoURLString = m->logoURLString;
        if (!c.epgChannelID)
            c.epgChannelID = m->id;
        c.programs.clear();
        for (qsizetype i = 0; i < m->streams.size(); ++i) {
            if (auto program = WorldIPTVConversion::toTVProgram(*m, i, language))
                c.programs.append(std::move(*program));
        }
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
