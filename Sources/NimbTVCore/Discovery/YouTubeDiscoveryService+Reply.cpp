// Readers of what yt-dlp prints: the single-JSON reply of a stream resolution and
// the flat playlist of a discovery run, plus the live-programme matcher. Pure
// functions; a key of the wrong JSON type counts as missing.

#include "YouTubeDiscoveryService.h"

#include "NimbOutsideText.h"
#include "TVYtDlpArguments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Tells a missing or wrongly typed key from an empty string: "" comes back as a value, while null,
// a number or an absent key gives none. Callers that treat both alike add value_or(QString()) or
// use nonEmptyText.
std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Lets a chain of keys fall through on an empty string, so a reply with "channel": "" and a filled
// "uploader" still gets a creator.
std::optional<QString> nonEmptyText(const QJsonObject &object, const QString &key)
{
    auto value = text(object, key);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

// Only real JSON numbers pass; a duration sent as the string "90" counts as missing, as does a
// value that is not finite. Callers put 0 in its place, which they read as "unknown".
std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// A JSON array all of whose elements are objects; none for any other shape.
std::optional<QList<QJsonObject>> objectList(const QJsonValue &value)
{
    // One element of another type rejects the whole list, unlike objectsIn below. Chapters and
    // discovery entries are read this way, so a single null among them leaves the caller with an
    // empty result.
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

// The objects of an array, other elements skipped.
QList<QJsonObject> objectsIn(const QJsonValue &value)
{
    // toArray() gives an empty array for a missing key or any other JSON type, so callers loop
    // over nothing and need no check of their own.
    QList<QJsonObject> objects;
    for (const QJsonValue &element : value.toArray()) {
        if (element.isObject())
            objects.append(element.toObject());
    }
    return objects;
}

// Either key is enough. A false or missing "is_live" does not settle the matter: the status text
// is still read, so false together with "live_status": "IS_LIVE" counts as live, while "was_live"
// does not.
bool isLiveReply(const QJsonObject &object)
{
    const QJsonValue flag = object.value(QLatin1String("is_live"));
    if (flag.isBool() && flag.toBool())
        return true;
    const auto status = text(object, QStringLiteral("live_status"));
    return status && status->toLower() == QLatin1String("is_live");
}

// A stream address from the tool: absolute http or https with a host.
std::optional<QUrl> streamAddress(const std::optional<QString> &candidate)
{
    if (!candidate || candidate->isEmpty())
        return std::nullopt;
    // Strict mode refuses a malformed address instead of repairing it. A refused candidate is not
    // an error: pickStream moves on to its next source.
    const QUrl url(*candidate, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// Used where a plain "url" is picked and no manifest key vouches for its kind. A match anywhere in
// the address counts, the query included.
bool looksAdaptive(const QString &address)
{
    // Case matters here, unlike for direct addresses.
    return address.contains(QLatin1String(".m3u8")) || address.contains(QLatin1String("hls"));
}

// What pickStream found, carried to parseResolvedJSON, which copies the three fields into the
// stream.
struct Pick
{
    QUrl url;
    bool isHLSAdaptive = false;
    bool isAudioOnly = false;
};

// Tries the sources in a fixed order and returns the first usable address: the top "url" for sound
// only, manifests of the requested formats, the reply's own manifest, its "url", then the full
// format list. Moving a block changes which stream plays whenever a reply offers several.
std::optional<Pick> pickStream(const QJsonObject &reply, bool audioRule)
{
    const QString urlKey = QStringLiteral("url");
    const QString manifestKey = QStringLiteral("manifest_url");
    const QString hlsVariant = QStringLiteral("hls_variant");

    // Has to come first: a reply that also carries a manifest would otherwise yield that one,
    // marked as not sound only. Without a usable "url" the search goes on below, and whatever it
    // finds is reported with isAudioOnly false.
    if (audioRule) {
        const auto address = text(reply, urlKey);
        if (auto url = streamAddress(address))
            return Pick{*url, looksAdaptive(*address), true};
    }

    const QList<QJsonObject> requested = objectsIn(reply.value(QLatin1String("requested_formats")));
    // This pass covers all requested formats before a plain manifest is accepted, so an
    // "hls_variant" manifest on the second format wins over another manifest on the first.
    for (const QJsonObject &format : requested) {
        const auto manifest = text(format, manifestKey);
        if (manifest && manifest->contains(hlsVariant)) {
            if (auto url = streamAddress(manifest))
                return Pick{*url, true, false};
        }
    }
    // Second pass over the same formats, now taking any manifest with a usable address.
    for (const QJsonObject &format : requested) {
        if (auto url = streamAddress(text(format, manifestKey)))
            return Pick{*url, true, false};
    }
    if (auto url = streamAddress(text(reply, manifestKey)))
        return Pick{*url, true, false};
    {
        // Reached when no manifest was usable. Here the address itself has to tell whether the
        // stream is adaptive, as there is no manifest key to go by.
        const auto address = text(reply, urlKey);
        if (auto url = streamAddress(address))
            return Pick{*url, looksAdaptive(*address), false};
    }

    const QList<QJsonObject> formats = objectsIn(reply.value(QLatin1String("formats")));
    // yt-dlp lists formats from worst to best, so both loops over this list run backwards to meet
    // the best match first.
    for (auto it = formats.crbegin(); it != formats.crend(); ++it) {
        const auto manifest = text(*it, manifestKey);
        if (manifest && manifest->contains(hlsVariant)) {
            if (auto url = streamAddress(manifest))
                return Pick{*url, true, false};
        }
    }
    for (auto it = formats.crbegin(); it != formats.crend(); ++it) {
        const QString ext = text(*it, QStringLiteral("ext")).value_or(QString()).toLower();
        // A missing codec is read as "none", so a format must name both tracks to pass. An mp4
        // with vcodec "avc1" and acodec "none", or with no acodec at all, is skipped because it
        // would play without sound.
        const QString vcodec = text(*it, QStringLiteral("vcodec")).value_or(QStringLiteral("none")).toLower();
        const QString acodec = text(*it, QStringLiteral("acodec")).value_or(QStringLiteral("none")).toLower();
        if (ext != QLatin1String("mp4") || vcodec == QLatin1String("none") || acodec == QLatin1String("none"))
            continue;
        if (auto url = streamAddress(text(*it, urlKey)))
            return Pick{*url, false, false};
    }
    return std::nullopt;
}

// The first "vtt" format decides: its address when it has one, else none.
std::optional<QString> extractVTTURL(const QJsonValue &formats)
{
    for (const QJsonObject &format : objectsIn(formats)) {
        if (text(format, QStringLiteral("ext")).value_or(QString()).toLower() != QLatin1String("vtt"))
            continue;
        return text(format, QStringLiteral("url"));
    }
    return std::nullopt;
}

// The formats of the first language key of `languages` that matches the code.
std::optional<QString> trackAddress(const QJsonObject &languages, const QString &code, const QString &base)
{
    // The hyphen keeps the prefix test to regional forms of the language: with base "en" the key
    // "en-US" matches, while "enm" does not.
    const QString prefix = base + QLatin1Char('-');
    // QJsonObject keeps its keys sorted, so a bare "en" is met before "en-GB". Keys are lowercased
    // for the comparison, which means `code` has to arrive in lower case, as the table in
    // parseSubtitleTracks has it.
    for (auto it = languages.begin(); it != languages.end(); ++it) {
        const QString key = it.key().toLower();
        if (key != code && !key.startsWith(prefix))
            continue;
        // Ends the search even when this language has no VTT address. parseSubtitleTracks then
        // turns to the automatic captions or to a later table row.
        return extractVTTURL(it.value());
    }
    return std::nullopt;
}

// Words that say nothing about which channel is meant. They are compared with the output of
// normalizeTokenString, so a new entry must be in that form: lower case, with the Turkish letters
// folded, as in "yayin" and "turkiye".
const QSet<QString> &fillerWords()
{
    static const QSet<QString> words{
        QStringLiteral("tv"),    QStringLiteral("hd"),      QStringLiteral("fhd"),     QStringLiteral("4k"),
        QStringLiteral("canli"), QStringLiteral("yayin"),   QStringLiteral("live"),    QStringLiteral("turkiye"),
        QStringLiteral("turkey"), QStringLiteral("official"), QStringLiteral("resmi")};
    return words;
}

// Skipping empty parts means that runs of spaces, or spaces at either end, produce no empty word,
// and an empty string gives an empty list. Only the plain space separates, which is what
// normalizeTokenString leaves between words.
QStringList tokens(const QString &normalized)
{
    return normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Takes its own copy to edit. The matcher uses it to compare names written with and without
// spaces, such as "moon news" and "moonnews".
QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' '));
}

} // namespace

// ---------------------------------------------------------------------------
// Stream resolution reply

std::optional<ResolvedBroadcastStream>
YouTubeDiscoveryService::parseResolvedJSON(const QByteArray &reply, TVQualityPreference requestedQuality,
                                           const std::optional<QString> &fallbackTitle,
                                           const std::optional<QString> &fallbackCreator)
{
    // Text that does not parse gives a null document, which fails the isObject() test, so broken
    // and non-object replies take the same way out.
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    ResolvedBroadcastStream stream;
    stream.programID = text(object, QStringLiteral("id")).value_or(QString());

    // The title cannot end up empty: a blank one gives way to the caller's title, and an empty one
    // of those to a fixed word.
    const QString title = text(object, QStringLiteral("title")).value_or(QString()).trimmed();
    if (!title.isEmpty())
        stream.title = title;
    else if (fallbackTitle && !fallbackTitle->isEmpty())
        stream.title = *fallbackTitle;
    else
        stream.title = QStringLiteral("Broadcast");

    // Unlike the title, the creator may stay empty when neither the reply nor the caller has one.
    if (auto channel = nonEmptyText(object, QStringLiteral("channel")))
        stream.creator = *channel;
    else if (auto uploader = nonEmptyText(object, QStringLiteral("uploader")))
        stream.creator = *uploader;
    else
        stream.creator = fallbackCreator.value_or(QString());
    // Cutting after the choice bounds the fallback texts as well as those from the reply.
    NimbOutsideText::cut(stream.title, NimbOutsideText::maxNameLength);
    NimbOutsideText::cut(stream.creator, NimbOutsideText::maxNameLength);

    // Set before the lines below, which depend on it: a live stream has duration 0 and is never
    // read by the sound-only rule.
    stream.isLive = isLiveReply(object);
    stream.durationSeconds = stream.isLive ? 0 : number(object, QStringLiteral("duration")).value_or(0);
    // Needs the duration just computed, as the end of a chapter that names none.
    stream.chapters = parseChapters(object, stream.durationSeconds);
    stream.subtitleTracks = parseSubtitleTracks(object);

    // Goes by the reply's live state, not by what the programme list said. For a live programme
    // the sound-only format expression asks for streams with a picture, so its "url" must not be
    // marked as sound only.
    const bool audioRule = requestedQuality == TVQualityPreference::audioOnly && !stream.isLive;
    const auto pick = pickStream(object, audioRule);
    // Without an address the title, chapters and subtitles gathered so far are of no use, and the
    // whole reply counts as unresolved.
    if (!pick)
        return std::nullopt;
    stream.streamURL = pick->url;
    stream.isHLSAdaptive = pick->isHLSAdaptive;
    stream.isAudioOnly = pick->isAudioOnly;
    // System time; resolveBlocking replaces it with the service's clock before it caches the
    // stream.
    stream.resolvedAt = QDateTime::currentDateTimeUtc();
    return stream;
}

QList<TVChapter> YouTubeDiscoveryService::parseChapters(const QJsonObject &reply, double totalDuration)
{
    const auto entries = objectList(reply.value(QLatin1String("chapters")));
    // A missing "chapters" key and a null one both end here, as ordinary replies without chapters.
    if (!entries)
        return {};
    QList<TVChapter> chapters;
    for (const QJsonObject &entry : *entries) {
        const QString title = text(entry, QStringLiteral("title")).value_or(QString()).trimmed();
        if (title.isEmpty())
            continue;
        const double start = number(entry, QStringLiteral("start_time")).value_or(0);
        // An open chapter runs to the end of the programme: start 540 in a programme of 600
        // seconds gives 540 to 600. With an unknown duration of 0, a start of 30 gives 30 to 30, a
        // chapter without length rather than one that ends before it starts.
        const double end = number(entry, QStringLiteral("end_time")).value_or(std::max(totalDuration, start));
        // make() raises the start to 0 and never lets the end fall before it.
        chapters.append(TVChapter::make(title, start, std::max(end, start)));
    }
    // The reply's order is not relied on. The stable sort keeps chapters with the same start in
    // the order they were listed.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const TVChapter &a, const TVChapter &b) { return a.startTime < b.startTime; });
    return chapters;
}

QList<TVSubtitleTrackInfo> YouTubeDiscoveryService::parseSubtitleTracks(const QJsonObject &reply)
{
    struct Language
    {
        const char *code;
        const char *displayName;
    };
    // The row order is the order of the resulting tracks. "en-orig" is tried only when the "en"
    // row found nothing; it passes over the bare "en" key, so it can still reach "en-GB" when "en"
    // itself had no VTT format.
    static const Language table[] = {
        {"tr", "Türkçe"},   {"en", "English"},  {"en-orig", "English (Orig)"}, {"de", "Deutsch"},
        {"fr", "Français"}, {"es", "Español"},  {"ja", "日本語"},           {"ko", "한국어"},
    };

    const QJsonValue manualValue = reply.value(QLatin1String("subtitles"));
    const QJsonValue automaticValue = reply.value(QLatin1String("automatic_captions"));
    const QJsonObject manual = manualValue.isObject() ? manualValue.toObject() : QJsonObject();
    const QJsonObject automatic = automaticValue.isObject() ? automaticValue.toObject() : QJsonObject();

    QList<TVSubtitleTrackInfo> tracks;
    // Holds base codes, not full ones, so a language appears at most once and "en-orig" is skipped
    // once "en" has a track.
    QSet<QString> taken;
    for (const Language &language : table) {
        const QString code = QString::fromUtf8(language.code);
        const QString base = code.section(QLatin1Char('-'), 0, 0);
        if (taken.contains(base))
            continue;
        const QString name = QString::fromUtf8(language.displayName);
        // A manual track wins over an automatic one of the same language. The prefix of the id,
        // "manual_tr" or "auto_tr", keeps the two kinds apart.
        if (auto address = trackAddress(manual, code, base)) {
            tracks.append({QStringLiteral("manual_") + base, base, name, *address, false});
            taken.insert(base);
        } else if (auto automaticAddress = trackAddress(automatic, code, base)) {
            tracks.append({QStringLiteral("auto_") + base, base, name + QStringLiteral(" (Auto)"),
                           *automaticAddress, true});
            taken.insert(base);
        }
    }
    return tracks;
}

// ---------------------------------------------------------------------------
// Discovery reply
//
// Each entry needs a non-empty "id" and a non-empty trimmed "title" that is not
// "[Deleted video]" or "[Private video]". An entry is live when "is_live" is true,
// "live_status" is "is_live" (any case) or the channel is a live search; live
// entries get duration 0 and source kind youtubeLive. The thumbnail is "thumbnail"
// when it is text, else the last "thumbnails" object's "url", else YouTube's
// hqdefault image of the id. Clips shorter than 45 seconds are not preferred: a
// live channel returns its live entries when there are any; other channels return
// the preferred entries when at least 3 are left, else everything.

QList<TVProgram> YouTubeDiscoveryService::parseDiscoveryJSON(const QByteArray &reply,
                                                             TVChannelSourceKind sourceKind)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    // This parser never reports why a reply was unusable: each bad shape gives an empty list,
    // which fetchPrograms turns into its "no programs" error.
    if (!document.isObject())
        return {};
    const auto entries = objectList(document.object().value(QLatin1String("entries")));
    if (!entries)
        return {};

    const bool liveChannel = sourceKind == TVChannelSourceKind::youtubeLive;
    // Both lists are filled in one pass and keep the reply's order, so the choice at the end needs
    // no second look at the entries.
    QList<TVProgram> all;
    QList<TVProgram> preferred;
    for (const QJsonObject &entry : *entries) {
        const QString id = text(entry, QStringLiteral("id")).value_or(QString());
        if (id.isEmpty())
            continue;
        const QString title = text(entry, QStringLiteral("title")).value_or(QString()).trimmed();
        if (title.isEmpty() || title == QLatin1String("[Deleted video]") || title == QLatin1String("[Private video]"))
            continue;

        QString creator;
        if (auto channel = nonEmptyText(entry, QStringLiteral("channel")))
            creator = *channel;
        else if (auto uploader = nonEmptyText(entry, QStringLiteral("uploader")))
            creator = *uploader;

        // 0 stands for "not given", which is why the preference test below accepts it instead of
        // treating it as a short clip.
        const double duration = number(entry, QStringLiteral("duration")).value_or(0);
        const bool live = isLiveReply(entry) || liveChannel;

        QString thumbnail;
        if (auto given = text(entry, QStringLiteral("thumbnail"))) {
            thumbnail = *given;
        } else {
            const QJsonArray thumbnails = entry.value(QLatin1String("thumbnails")).toArray();
            std::optional<QString> last;
            if (!thumbnails.isEmpty() && thumbnails.last().isObject())
                last = text(thumbnails.last().toObject(), QStringLiteral("url"));
            // The id comes from the reply, so it is percent-encoded; a "/" or "?" in it would
            // otherwise change the path of the image address.
            thumbnail = last.value_or(QStringLiteral("https://") + QLatin1String(TVYtDlpArguments::youtubeThumbnailHost)
                                      + QStringLiteral("/vi/") + QString::fromLatin1(QUrl::toPercentEncoding(id))
                                      + QStringLiteral("/hqdefault.jpg"));
        }

        TVProgram program;
        program.id = id;
        program.title = title;
        program.creator = creator;
        // A negative duration in the reply is stored as 0.
        program.durationSeconds = live ? 0 : std::max(duration, 0.0);
        program.isLive = live;
        program.thumbnailURLString = thumbnail;
        program.sourceKind = live ? TVChannelSourceKind::youtubeLive : sourceKind;
        // The reply is any site's text: the programme keeps what a real one needs.
        program.cutToLimits();
        all.append(program);

        // For a channel that is not live, a clip of 44 seconds is left out, while 45 seconds, an
        // unknown length and a live entry are preferred.
        const bool isPreferred = liveChannel ? live : (live || duration == 0 || duration >= 45);
        if (isPreferred)
            preferred.append(program);
    }

    if (liveChannel)
        return preferred.isEmpty() ? all : preferred;
    // With ten entries of which two are preferred, all ten are returned; with three preferred,
    // just those three. This keeps a channel of mostly short clips from shrinking to one or two
    // programmes.
    return preferred.size() >= 3 ? preferred : all;
}

// ---------------------------------------------------------------------------
// Live matching

QString YouTubeDiscoveryService::normalizeTokenString(const QString &input)
{
    // These replacements must run before toLower(), which turns "İ" into "i" plus a combining dot.
    // The dot is a mark, so it would stay in the word and stop it from matching a plain "i".
    // Example: "İZLE-ŞİMDİ" becomes "izle simdi".
    static const std::pair<QChar, QChar> folds[] = {
        {QChar(0x00C7), u'c'}, {QChar(0x00E7), u'c'}, // Ç ç
        {QChar(0x011E), u'g'}, {QChar(0x011F), u'g'}, // Ğ ğ
        {QChar(0x0130), u'i'}, {QChar(u'I'), u'i'}, {QChar(0x0131), u'i'}, // İ I ı
        {QChar(0x00D6), u'o'}, {QChar(0x00F6), u'o'}, // Ö ö
        {QChar(0x015E), u's'}, {QChar(0x015F), u's'}, // Ş ş
        {QChar(0x00DC), u'u'}, {QChar(0x00FC), u'u'}, // Ü ü
    };
    QString folded = input;
    for (const auto &[from, to] : folds)
        folded.replace(from, to);
    folded = folded.toLower();

    QString spaced;
    spaced.reserve(folded.size());
    // Whole code points are classified, since a character outside the basic plane would otherwise
    // be seen as two surrogates and lost.
    for (const char32_t scalar : folded.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        // Relies on the order of QChar::Category, where marks and numbers follow each other and
        // letters form a block of their own. Everything else, punctuation and symbols included,
        // becomes a space and so separates words.
        const bool keep = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
                          || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        if (keep)
            spaced.append(QString::fromUcs4(&scalar, 1));
        else
            spaced.append(QLatin1Char(' '));
    }
    // Splitting and joining again trims the ends and shrinks runs of spaces to one, so "a - b"
    // gives "a b".
    return tokens(spaced).join(QLatin1Char(' '));
}

std::optional<TVProgram> YouTubeDiscoveryService::bestMatchingLiveProgram(const QString &channelName,
                                                                          const QList<TVProgram> &programs)
{
    const QStringList allTokens = tokens(normalizeTokenString(channelName));
    QStringList nameTokens;
    for (const QString &token : allTokens) {
        // One-character words and fillers match too many programmes to identify a channel: "Moon
        // TV HD" is searched as "moon".
        if (token.size() > 1 && !fillerWords().contains(token))
            nameTokens.append(token);
    }
    // A name made of nothing but such words, like "TV 4K", is matched by all of them rather than
    // by none.
    if (nameTokens.isEmpty())
        nameTokens = allTokens;

    QList<TVProgram> live;
    for (const TVProgram &program : programs) {
        if (program.isLive)
            live.append(program);
    }
    // The name holds no letter, mark or number, so there is nothing to compare: the first live
    // programme is taken, then the first of any kind.
    if (nameTokens.isEmpty()) {
        if (!live.isEmpty())
            return live.first();
        if (!programs.isEmpty())
            return programs.first();
        return std::nullopt;
    }

    const QString compact = nameTokens.join(QString());
    const QSet<QString> nameSet(nameTokens.cbegin(), nameTokens.cend());
    // Programmes that are not live compete only when the list has no live one, so a recording with
    // a perfect title cannot beat a live programme that does not match.
    const QList<TVProgram> &candidates = live.isEmpty() ? programs : live;

    std::optional<TVProgram> best;
    int bestScore = 0;
    for (const TVProgram &candidate : candidates) {
        const QString normalizedTitle = normalizeTokenString(candidate.title);
        const QString normalizedCreator = normalizeTokenString(candidate.creator);
        const QStringList titleTokens = tokens(normalizedTitle);
        const QStringList creatorTokens = tokens(normalizedCreator);
        // Title and creator words are pooled, so "moon news" is found when the creator is "Moon"
        // and the title is "Evening News".
        QSet<QString> words(titleTokens.cbegin(), titleTokens.cend());
        const QSet<QString> creatorSet(creatorTokens.cbegin(), creatorTokens.cend());
        words.unite(creatorSet);

        // Rewards a creator that is the channel itself, in any word order or written without
        // spaces. The bonus does not admit a candidate by itself: one of the two matches below is
        // still required.
        const int bonus = (creatorSet == nameSet || withoutSpaces(normalizedCreator) == compact) ? 120 : 0;
        int match = 0;
        // All words present scores 90. The joined form scores 70, so "Moon News" finds "MoonNews
        // Studio" through "moonnews". It needs at least 4 characters, because a shorter string
        // turns up inside unrelated words too easily.
        if (std::all_of(nameTokens.cbegin(), nameTokens.cend(), [&](const QString &t) { return words.contains(t); }))
            match = 90;
        else if (compact.size() >= 4
                 && withoutSpaces(normalizedTitle + QLatin1Char(' ') + normalizedCreator).contains(compact))
            match = 70;
        else
            continue;

        // The creator bonus outweighs the gap between the two matches: creator plus joined form
        // gives 190 before the live points, all words alone 90.
        const int score = bonus + match + (candidate.isLive ? 20 : 0);
        // Strictly greater, so among equal scores the programme listed first stays.
        if (!best || score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    // Empty when no candidate matched; the caller gets no unrelated programme in its place.
    return best;
}
