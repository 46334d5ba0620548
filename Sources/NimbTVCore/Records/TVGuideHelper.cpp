/*
 * Supplies a channel's default look, reads typed text into channel definitions and works out list
 * and time positions, keeping no state beyond constant tables. Typed text goes through
 * classifyInput, which tests in a fixed order: known video sites, other web addresses, a handle, a
 * live search, then a plain topic. Helpers in the unnamed namespace supply its site tests and
 * names. The two position functions are modular arithmetic on their arguments, so equal arguments
 * give equal results.
 */
#include "TVGuideHelper.h"

#include "TVGraphemes.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

struct SymbolGroup
{
    // The longest list has eight keywords, so each group ends in at least one null that a loop
    // over the slots must skip.
    const char *keywords[9]; // lower case, UTF-8; unused entries are null
    const char *symbol;
};

// Tested in order; the first group with a keyword inside the lower-cased text wins.
const SymbolGroup kSymbolGroups[] = {
    {{"uzay", "space", "nasa", "bilim", "science"}, "sparkles"},
    {{"yazılım", "code", "swift", "dev", "ai", "yapay", "teknoloji", "tech"}, "cpu.fill"},
    {{"müzik", "music", "lofi", "lo-fi", "jazz", "radyo"}, "music.note.tv.fill"},
    {{"haber", "news", "gündem", "ekonomi", "borsa"}, "newspaper.fill"},
    {{"belgesel", "doc", "doğa", "nature", "tarih", "history"}, "globe.europe.africa.fill"},
    {{"oyun", "game", "gaming"}, "gamecontroller.fill"},
    {{"spor", "sport", "futbol", "f1"}, "sportscourt.fill"},
    {{"yemek", "cook", "tarif"}, "fork.knife"},
    {{"film", "sinema", "cinema"}, "film.fill"},
    {{"araba", "oto", "car"}, "car.fill"},
};

// Public web sites recognised in typed addresses.
const char kYouTubeSite[] = "https://www.youtube.com/";
const char *const kYouTubeDomains[] = {"youtube.com", "youtu.be"};
const char kTwitchDomain[] = "twitch.tv";
const char kKickDomain[] = "kick.com";
// Sites after the first two get the platform word "Live" in classifyInput, so adding a domain here
// needs no change there.
const char *const kExternalLiveDomains[] = {kTwitchDomain, kKickDomain, "vimeo.com", "dailymotion.com"};

// The host is the domain itself or one of its subdomains: "www.vimeo.com" is
// Vimeo, "notvimeo.com" and "vimeo.com.example.net" are not.
bool hostIsInDomain(const QString &host, const char *domain)
{
    const QString d = QLatin1String(domain);
    return host == d || host.endsWith(QLatin1Char('.') + d);
}

QStringList pathComponents(const QUrl &url)
{
    // Skipping empty parts drops the leading slash and doubled or trailing ones: "/a//b/" gives
    // "a" and "b", and a bare "/" gives an empty list.
    return url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// "@handle" from the path, else "Playlist " + the first 8 characters of the first
// "list" query item; none when neither is there.
std::optional<QString> youTubeLabel(const QUrl &url)
{
    for (const QString &component : pathComponents(url)) {
        if (component.startsWith(QLatin1Char('@')))
            return component;
    }
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (item.first != QLatin1String("list"))
            continue;
        // The first "list" item decides: when it is empty the search ends, even if a later one has
        // a value, and classifyInput shows the whole address.
        if (item.second.isEmpty())
            return std::nullopt;
        return QStringLiteral("Playlist ") + TVGraphemes::prefix(item.second, 8);
    }
    return std::nullopt;
}

// The host in the letter case the user typed it (QUrl lower-cases hosts).
QString hostAsWritten(const QString &input, const QUrl &url)
{
    const QString host = url.host();
    const qsizetype schemeEnd = input.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        const qsizetype start = schemeEnd + 3;
        qsizetype end = start;
        while (end < input.size() && input.at(end) != QLatin1Char('/') && input.at(end) != QLatin1Char('?')
               && input.at(end) != QLatin1Char('#'))
            ++end;
        QString authority = input.mid(start, end - start);
        authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        // A bracketed IPv6 host contains colons of its own and is left uncut. It then differs from
        // QUrl's bracketless form, so the comparison below fails and QUrl's host is returned.
        if (colon >= 0 && !authority.contains(QLatin1Char(']')))
            authority.truncate(colon);
        if (authority.compare(host, Qt::CaseInsensitive) == 0)
            return authority;
    }
    return host;
}

QString withoutPathExtension(const QString &component)
{
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // A leading or final dot starts no extension: ".m3u8" and "news." stay whole, while
    // "news.hd.m3u8" loses its last part only and gives "news.hd".
    if (dot > 0 && dot < component.size() - 1)
        return component.left(dot);
    return component;
}

// Names that stream servers give to every stream ("index", "playlist",
// "chunklist_w123", "live", a bare number): they say nothing about the channel.
bool isGenericStreamName(const QString &name)
{
    // A generic word may carry suffixes after "_" or "-", but each suffix must contain a digit. So
    // "live_2" and "tracks-v1a1" are generic, while "live-sports" and "index-hd" are kept as
    // names. The anchors make the whole name match, so "livestock" is kept too.
    static const QRegularExpression generic(
        QStringLiteral("^(?:\\d+|(?:index|playlist|master|main|chunklist|chunks|manifest|mono|stream|streams|live"
                       "|hls|video|media|tracks?|play|output|out)(?:[_-][a-z0-9]*\\d[a-z0-9]*)*)$"),
        QRegularExpression::CaseInsensitiveOption);
    return generic.match(name).hasMatch();
}

// The name of a stream address: the nearest path component, from the file
// back through its folders, that is not a generic server name (the file
// without its extension); none when every component is generic.
QString meaningfulStreamName(const QStringList &components)
{
    for (qsizetype i = components.size() - 1; i >= 0; --i) {
        // Folders pass through the same extension cut as the file. For "news/live_2/index.m3u8",
        // "index" and "live_2" are rejected and "news" is returned.
        const QString name = withoutPathExtension(components.at(i)).trimmed();
        if (!name.isEmpty() && !isGenericStreamName(name))
            return name;
    }
    return {};
}

bool looksLikeLiveSearch(const QString &lower)
{
    // Both spellings are needed because toLower ignores the locale: upper-case "CANLI" becomes
    // "canli" with a dotted i, not "canlı". The blank beside "live" keeps "olive" from matching,
    // while "jazz live" does.
    return lower.contains(QString::fromUtf8("canlı")) || lower.contains(QLatin1String("canli"))
        || lower.endsWith(QLatin1String(" live")) || lower.startsWith(QLatin1String("live "))
        || lower == QLatin1String("live");
}

} // namespace

namespace TVGuideHelper {

const QStringList &paletteHexes()
{
    // accentHex picks by position and divides by a literal 9, so the number of entries must stay
    // nine and their order decides each channel number's colour.
    static const QStringList palette = {
        QStringLiteral("#7CA4FF"), QStringLiteral("#38E8FF"), QStringLiteral("#FF6B9D"),
        QStringLiteral("#47E6C1"), QStringLiteral("#FFA95C"), QStringLiteral("#A98BFF"),
        QStringLiteral("#F472D0"), QStringLiteral("#5CC4FF"), QStringLiteral("#3EE6A8"),
    };
    return palette;
}

QList<TVChannel> renumbered(QList<TVChannel> channels)
{
    // The list arrives by value, so writing to it leaves the caller's channels as they were.
    for (qsizetype i = 0; i < channels.size(); ++i)
        channels[i].channelNumber = qint64(i) + 1;
    return channels;
}

QString suggestedSymbol(const QString &text, TVChannelSourceKind sourceKind)
{
    switch (sourceKind) {
    case TVChannelSourceKind::youtubeLive: return QStringLiteral("dot.radiowaves.left.and.right");
    case TVChannelSourceKind::iptvStream: return QStringLiteral("antenna.radiowaves.left.and.right");
    case TVChannelSourceKind::twitchOrExternalLive: return QStringLiteral("gamecontroller.fill");
    case TVChannelSourceKind::localFolder: return QStringLiteral("folder.fill.badge.play");
    case TVChannelSourceKind::youtubeInterest:
    case TVChannelSourceKind::youtubeHandleOrPlaylist:
        break;
    }
    const QString lower = text.toLower();
    // Group order settles texts that fit several groups: "space news" hits "space" first and gets
    // "sparkles", not the newspaper.
    for (const SymbolGroup &group : kSymbolGroups) {
        for (const char *keyword : group.keywords) {
            // The null test must come first: fromUtf8 turns null into an empty string, which every
            // text contains, so the unused slots of the first group would match anything.
            if (keyword && lower.contains(QString::fromUtf8(keyword)))
                return QLatin1String(group.symbol);
        }
    }
    return QStringLiteral("tv.fill");
}

QString accentHex(qint64 channelNumber)
{
    // Numbers below 1 count as 1, which keeps the index from going negative. Channel 9 gets index
    // 8, and channel 10 wraps to index 0.
    const qint64 index = (std::max<qint64>(channelNumber, 1) - 1) % 9;
    return paletteHexes().at(index);
}

QStringList parseTopics(const QString &text)
{
    QStringList topics;
    QSet<QString> seen;
    // Starts with one empty piece so that last() is valid for the first character.
    QStringList pieces{QString()};
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('\n'))
            pieces.append(QString());
        else
            pieces.last().append(c);
    }
    for (const QString &piece : std::as_const(pieces)) {
        const QString topic = piece.trimmed();
        if (topic.isEmpty())
            continue;
        // The lower-cased key only detects repeats; the list keeps the spelling typed first, so
        // "Jazz, jazz;;News" gives "Jazz" and "News".
        const QString key = topic.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        topics.append(topic);
    }
    return topics;
}

ClassifiedInput classifyInput(const QString &input, bool forceLive)
{
    const QString trimmed = input.trimmed();
    const QString lower = trimmed.toLower();

    // Strict parsing makes text with stray characters, such as a blank in the host, invalid, so it
    // is read as plain text further down.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool isWebAddress = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));

    if (isWebAddress) {
        const QString host = url.host().toLower();
        for (const char *domain : kYouTubeDomains) {
            if (hostIsInDomain(host, domain))
                return {youTubeLabel(url).value_or(trimmed), TVChannelSourceKind::youtubeHandleOrPlaylist, trimmed};
        }
        for (const char *domain : kExternalLiveDomains) {
            if (!hostIsInDomain(host, domain))
                continue;
            const QString platform = hostIsInDomain(host, kTwitchDomain) ? QStringLiteral("Twitch")
                                   : hostIsInDomain(host, kKickDomain)   ? QStringLiteral("Kick")
                                                                         : QStringLiteral("Live");
            const QStringList components = pathComponents(url);
            // The first path part serves as the channel name, as in "Twitch · name"; an address
            // without a path shows its host.
            const QString handle = components.isEmpty() ? host : components.first();
            return {platform + QString::fromUtf8(" · ") + handle, TVChannelSourceKind::twitchOrExternalLive, trimmed};
        }
        QString name = meaningfulStreamName(pathComponents(url));
        if (name.isEmpty())
            name = hostAsWritten(trimmed, url);
        if (name.isEmpty())
            name = QStringLiteral("IPTV");
        return {name, TVChannelSourceKind::iptvStream, trimmed};
    }

    // A handle stays a handle even when the caller forces live.
    if (trimmed.startsWith(QLatin1Char('@')) && TVGraphemes::count(trimmed) > 2)
        return {trimmed, TVChannelSourceKind::youtubeHandleOrPlaylist,
                QLatin1String(kYouTubeSite) + trimmed + QStringLiteral("/videos")};
    // Reached only by text that is neither a web address nor a handle, so forceLive has no effect
    // on those. "@a" has just two characters and also lands here.
    if (forceLive || looksLikeLiveSearch(lower))
        return {trimmed, TVChannelSourceKind::youtubeLive, trimmed};
    return {trimmed, TVChannelSourceKind::youtubeInterest, trimmed};
}

std::optional<qint64> zappedIndex(std::optional<qint64> current, qint64 delta, qint64 count)
{
    if (count <= 0)
        return std::nullopt;
    if (!current)
        return delta < 0 ? count - 1 : 0;
    // 128-bit so that any current index and step add without overflow.
    const __int128 n = count;
    // The % operator keeps the sign of the dividend, so n is added before the second %. From index
    // 0 with delta -1 and count 5, -1 becomes 4; a delta of several rounds wraps the same way.
    const __int128 r = ((__int128(*current) + delta) % n + n) % n;
    return qint64(r);
}

std::optional<LiveLikePosition> liveLikeBroadcastPosition(const TVChannel &channel, const QDateTime &now)
{
    if (channel.isLiveChannel() || channel.programs.isEmpty())
        return std::nullopt;

    QList<double> lengths;
    lengths.reserve(channel.programs.size());
    double total = 0;
    for (const TVProgram &program : channel.programs) {
        // A programme with an unknown length of 0 still takes up time in the loop, so each one can
        // be reached.
        const double d = program.durationSeconds > 30 ? program.durationSeconds : 600.0;
        lengths.append(d);
        total += d;
    }
    if (!(total > 0))
        return std::nullopt;

    // seed = number x 137 taken modulo the whole-second period; in 128 bits so that
    // no channel number can overflow it.
    const double periodSeconds = std::trunc(std::max(total, 60.0));
    double seedRemainder = 0;
    // The bound keeps the conversion to qint64 in range, and the 60-second minimum above keeps the
    // divisor from being zero.
    if (periodSeconds < 9.0e18) {
        const __int128 period = qint64(periodSeconds);
        seedRemainder = double(qint64((__int128(channel.channelNumber) * 137) % period));
    } else {
        seedRemainder = std::fmod(double(channel.channelNumber) * 137.0, periodSeconds);
    }

    const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    // Channel 1 with programmes of 300 and 20 seconds has lengths 300 and 600, total 900 and seed
    // 137. At second 1100 the phase is 1237 mod 900 = 337, which is 37 seconds into the second
    // programme.
    double phase = std::fmod(nowSeconds + seedRemainder, total);
    // fmod keeps the sign of its first argument, so a time before 1970 or a negative channel
    // number can give a negative phase.
    if (phase < 0)
        phase += total;

    double start = 0;
    for (qsizetype j = 0; j < lengths.size(); ++j) {
        const double d = lengths.at(j);
        // The cap applies near the end: at phase 290 of a 300-second first programme the offset is
        // 280.
        if (phase < start + d)
            return LiveLikePosition{qint64(j), std::min(std::max(d - 20.0, 0.0), phase - start)};
        start += d;
    }
    // Adding total to a tiny negative phase can round up to total itself, which no programme
    // covers; the loop then starts over.
    return LiveLikePosition{0, 0};
}

} // namespace TVGuideHelper
