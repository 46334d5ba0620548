/*
 * Rates channels from 10 to 100 and maps the ratings to stars. A channel name is folded to a
 * compact key and looked up in a built-in table; a catalog channel's own score or star override
 * comes before that table, and a heuristic over streams, logo and health serves names the table
 * lacks. ASCII names take a quick path that must lead to the same table entries as
 * normalizedKey(), or a broadcaster's score would depend on its spelling. The table is the one
 * piece of shared state and is read-only once built.
 */
#include "WorldIPTVPopularityEngine.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>

namespace WorldIPTVPopularityEngine {
namespace {

// Keys are written as normalizedKey() returns them, lower-case ASCII letters and digits without
// spaces, so "TRT 1" is found as "trt1". A key in another form could not be hit. If a key stood in
// two rows, the later row's score would win.
const QHash<QString, int> &curatedScores()
{
    static const QHash<QString, int> table = [] {
        struct Row { int score; const char *keys; };
        static const Row rows[] = {
            {100, "trt1"},
            {99, "atv bbcone"},
            {98, "showtv show bbcnews bbc cnn"},
            {97, "kanald bbcworldnews cnninternational daserste ard"},
            {96, "startv star zdf tf1 rai1"},
            {95, "now nowtv fox foxturkiye bbctwo skynews euronews aljazeera aljazeeraenglish aljazeeraarabic france2 la1 aztv globo"},
            {94, "tv8 france24 dw deutschewelle bloomberg bloombergtv nbcnews nbcnewsnow abcnews abcnewslive cbsnews foxnews itv1 npo1"},
            {93, "trthaber channel4 nhkworld nhkworldjapan rtl canale5 antena3"},
            {92, "ntv nasatv nasaplus rtp1 tvp1 ictimaitv itvaz kbs1"},
            {91, "cnnturk alarabiya"},
            {90, "haberturk haberturktv cnbc mbc1 cbcnews abcnewsau"},
            {89, "trtspor"},
            {88, "ahaber halktv sozcutv szctv"},
            {86, "arte orf1 france3 bfmtv rai2 rainews24 cbcsport eurosport eurosport1"},
            {85, "trtbelgesel sat1 prosieben srf1 m6 rai3 lasexta telecinco rtve24h canal24horas npo2 sic tvpinfo kbsworld sbt discovery nationalgeographic natgeo"},
            {84, "trtcocuk tagesschau24 orf2 france5 tv5monde italia1 la2 nos tvi xezertv xazartv asharqnews band record eurosport2 redbulltv pbs channelnewsasia cna"},
            {83, "aspor franceinfo arirang"},
            {82, "kanal7 trtmuzik welt ntvde cnews la7 cuatro cgtn history mtv wion ndtv"},
            {81, "bloomberght trtworld trtsporyildiz"},
            {80, "trt2 cnbce dmax phoenix 3sat lci rtbf"},
            {79, "tlc beinsports1turk beinsports beinsportshaber sport1"},
            {78, "beyaztv tv85 tv8bucuk zdfneo zdfinfo kika realaz"},
            {77, "teve2 haberglobal"},
            {76, "tv100 tgrthaber fashiontv"},
            {75, "24tv tv24 tele1 mezzo"},
            {74, "360 360tv ulketv kralpop kraltv cartoonnetwork"},
            {73, "powerturk apara krttv krt"},
            {72, "tvnet showmax showturk eurod eurostar fbtv gstv bjktv"},
            {71, "a2tv a2 ekoltv ulusalkanal minikago minikacocuk tivibuspor"},
            {70, "atveurope atvavrupa"},
            {66, "trtavaz"},
            {65, "trtturk"},
            {64, "trtkurdi"},
            {63, "trtarabi"},
            {62, "benguturk benguturktv"},
            {61, "flashhaber"},
            {60, "ekoturk dreamturk powertv"},
            {58, "kanalb tgrtbelgesel"},
            {57, "tgrteu"},
        };
        QHash<QString, int> t;
        t.reserve(206);
        for (const Row &row : rows)
            for (const QString &key : QString::fromLatin1(row.keys).split(QLatin1Char(' ')))
                t.insert(key, row.score);
        return t;
    }();
    return table;
}

// Words arrive already folded, so "canli" covers "Canlı" and the list needs no accents or
// capitals. "tv" is handled apart because some table keys end in it (showtv) and others do not
// (fox).
bool isNoiseWord(const QString &word, bool stripTrailingTV)
{
    static const QStringList noise{
        QStringLiteral("hd"), QStringLiteral("fhd"), QStringLiteral("uhd"), QStringLiteral("4k"),
        QStringLiteral("sd"), QStringLiteral("live"), QStringLiteral("canli"), QStringLiteral("yayin"),
        QStringLiteral("yayini"), QStringLiteral("turkey"), QStringLiteral("turkiye"), QStringLiteral("tr"),
        QStringLiteral("us"), QStringLiteral("uk"), QStringLiteral("de"), QStringLiteral("fr"),
        QStringLiteral("international"), QStringLiteral("intl")};
    return noise.contains(word) || (stripTrailingTV && word == QLatin1String("tv"));
}

// normalizedKey for a name of ASCII characters, without building strings:
// false when the name is not ASCII. The longest key of the table has 18 letters;
// a longer key is returned empty (it matches nothing).
bool asciiKey(const QString &name, bool stripTrailingTV, QString *key)
{
    // Has to grow with the table: a longer key there could not be reached by an ASCII name. The
    // present longest is "nationalgeographic".
    constexpr int kLongestKey = 18;
    struct Word { int begin; int end; };
    QVarLengthArray<char, 96> folded;
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c >= 0x80)
            return false;
        // Stopping here also keeps non-ASCII text inside the brackets from forcing the slower
        // path: "TRT 1 (Türkiye)" is still handled as ASCII.
        if (c == u'(' || c == u'[')
            break; // "(" first, then "[": whichever comes first ends the name alike
        folded.push_back(c >= u'A' && c <= u'Z' ? char(c - u'A' + u'a') : char(c));
    }
    QVarLengthArray<Word, 16> words;
    for (int i = 0; i < int(folded.size());) {
        const auto alnum = [&](int k) {
            const char c = folded[k];
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        };
        if (!alnum(i)) {
            ++i;
            continue;
        }
        int e = i;
        while (e < int(folded.size()) && alnum(e))
            ++e;
        words.push_back({i, e});
        i = e;
    }
    // At least one word stays, so a channel called just "Live" keeps the key "live" instead of an
    // empty one.
    while (words.size() > 1) {
        const Word &w = words.last();
        if (!isNoiseWord(QString::fromLatin1(folded.data() + w.begin, w.end - w.begin), stripTrailingTV))
            break;
        words.removeLast();
    }
    int length = 0;
    for (const Word &w : words)
        length += w.end - w.begin;
    key->clear();
    // True with an empty key tells the caller that the name is ASCII but cannot match, which
    // spares it normalizedKey().
    if (length > kLongestKey)
        return true;
    for (const Word &w : words)
        key->append(QLatin1StringView(folded.data() + w.begin, w.end - w.begin));
    return true;
}

// Tries the key with a trailing "tv" kept, then without it. "Show TV HD" gives "showtv" and scores
// 98 at once; "FOX TV" misses as "foxtv" and then scores 95 as "fox".
std::optional<int> lookupKeys(const QString &name)
{
    const QHash<QString, int> &table = curatedScores();
    QString plain;
    QString stripped;
    if (asciiKey(name, false, &plain)) {
        asciiKey(name, true, &stripped);
        if (plain.isEmpty() && stripped.isEmpty())
            return std::nullopt;
        // Each key is tested for emptiness on its own, because one can be too long while the other
        // fits: "National Geographic TV" has a plain key of 20 letters, returned empty, but its
        // stripped key of 18 letters scores 85.
        if (const auto it = table.constFind(plain); !plain.isEmpty() && it != table.constEnd())
            return *it;
        if (const auto it = table.constFind(stripped); !stripped.isEmpty() && it != table.constEnd())
            return *it;
        return std::nullopt;
    }
    plain = normalizedKey(name, false);
    if (const auto it = table.constFind(plain); it != table.constEnd())
        return *it;
    stripped = normalizedKey(name, true);
    // Equal keys mean that stripping changed nothing, so a second lookup would miss again.
    if (stripped != plain)
        if (const auto it = table.constFind(stripped); it != table.constEnd())
            return *it;
    return std::nullopt;
}

} // namespace

// For example "Sözcü TV HD" folds to "sozcu tv hd", loses "hd" and gives "sozcutv", or "sozcu"
// with stripTrailingTV. A name without letters or digits gives an empty string.
QString normalizedKey(const QString &name, bool stripTrailingTV)
{
    // Steps 1-3: Turkish-locale case and diacritic folding. In Latin scripts that
    // is: decompose, drop the combining marks, lower-case, with both dotted and
    // dotless i ending as "i".
    QString folded;
    folded.reserve(name.size());
    bool ascii = true;
    for (const QChar ch : name)
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        folded = name.toLower();
    } else {
        const QString decomposed = name.normalized(QString::NormalizationForm_D);
        for (const uint cp : decomposed.toUcs4()) {
            if (QChar::category(cp) == QChar::Mark_NonSpacing)
                continue;
            uint c = cp == 0x0131 || cp == 0x0130 ? uint('i') : QChar::toLower(cp);
            const char32_t c32 = char32_t(c);
            folded += QString::fromUcs4(&c32, 1);
        }
    }
    // Step 4: drop what follows "(" and then "[".
    if (const qsizetype p = folded.indexOf(QLatin1Char('(')); p >= 0)
        folded.truncate(p);
    if (const qsizetype p = folded.indexOf(QLatin1Char('[')); p >= 0)
        folded.truncate(p);
    // Step 5: words of letters and numbers.
    QStringList words;
    QString word;
    // Whole code points rather than UTF-16 units, since a letter beyond the basic plane is a
    // surrogate pair whose halves would fail the letter test.
    const auto ucs = folded.toUcs4();
    for (const uint cp : ucs) {
        if (QChar::isLetterOrNumber(cp)) {
            const char32_t c32 = char32_t(cp);
            word += QString::fromUcs4(&c32, 1);
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    // Step 6: trailing noise words.
    while (words.size() > 1 && isNoiseWord(words.last(), stripTrailingTV))
        words.removeLast();
    return words.join(QString());
}

std::optional<int> curatedScore(const QString &name, const QStringList &altNames)
{
    if (const auto hit = lookupKeys(name))
        return hit;
    for (const QString &alt : altNames)
        if (const auto hit = lookupKeys(alt))
            return hit;
    return std::nullopt;
}

int starsForScore(int score)
{
    if (score >= 88)
        return 5;
    if (score >= 70)
        return 4;
    if (score >= 50)
        return 3;
    if (score >= 32)
        return 2;
    return 1;
}

// Each floor lies inside the band starsForScore() gives for the same stars (92 is at least 88, 78
// at least 70, and so on), so turning stars into a score and back returns the same number. Counts
// outside 1 to 5 fall to the nearest end.
int scoreFloor(int stars)
{
    if (stars >= 5)
        return 92;
    if (stars == 4)
        return 78;
    if (stars == 3)
        return 58;
    if (stars == 2)
        return 40;
    return 22;
}

int score(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth,
          std::optional<int> curated)
{
    // Clamped as a 64-bit value before narrowing, so an oversized catalog number becomes 100
    // instead of wrapping. Neither this value nor the star override is adjusted for health.
    if (channel.popularityScore)
        return int(std::clamp<qint64>(*channel.popularityScore, 10, 100));
    if (channel.popularityStarsOverride)
        return scoreFloor(int(std::clamp<qint64>(*channel.popularityStarsOverride, -1, 6)));

    bool healthy = false;
    bool dead = false;
    // A local result replaces the catalog's verdict: unknown or checking leaves both flags false
    // even for a channel the catalog marks as dead.
    if (localHealth) {
        healthy = *localHealth == TVChannelHealthStatus::healthy;
        dead = *localHealth == TVChannelHealthStatus::dead;
    } else {
        healthy = channel.isVerifiedHealthy();
        dead = channel.isMarkedDead();
    }

    if (curated) {
        int value = *curated;
        // A dead broadcaster at 99 drops to 81, four stars instead of five. The smaller deduction
        // for a degraded one is waived when it has a YouTube or official web player to fall back
        // on.
        if (dead)
            value -= 18;
        else if (channel.healthStatus == QLatin1String("degraded") && !channel.hasYouTubeFallback()
                 && !channel.hasOfficialWebPlayer())
            value -= 8;
        return std::clamp(value, 10, 100);
    }

    // Example: an unfeatured channel of unknown health with one 720-line stream, a logo and no
    // geo-block gets 20 + 2 + 6 + 5 + 4 = 37, two stars.
    int value = 0;
    if (channel.isFeatured)
        value = healthy ? 62 : (dead ? 36 : 48);
    else
        value = healthy ? 34 : (dead ? 8 : 20);
    const qsizetype streams = channel.streams.size();
    value += streams >= 3 ? 10 : (streams == 2 ? 6 : (streams == 1 ? 2 : 0));
    if (streams > 0) {
        int best = 0;
        for (const WorldIPTVStream &s : channel.streams)
            best = std::max(best, s.qualityRank());
        value += best >= 1080 ? 9 : (best >= 720 ? 6 : (best > 0 ? 2 : 0));
    }
    if (channel.logoURLString && !channel.logoURLString->isEmpty())
        value += 5;
    if (!channel.isGeoBlockedOnly())
        value += 4;
    if (channel.hasYouTubeFallback() || channel.hasOfficialWebPlayer())
        value += 5;
    // A featured, healthy channel with every bonus would reach 62 + 10 + 9 + 5 + 4 + 5 = 95. The
    // cap of 83 holds the heuristic to four stars and leaves five to the table and the catalog's
    // own values.
    return std::clamp(value, 10, 83);
}

int score(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth)
{
    // Either catalog value decides the score alone, so a table lookup would be wasted.
    if (channel.popularityScore || channel.popularityStarsOverride)
        return score(channel, localHealth, std::nullopt);
    return score(channel, localHealth, curatedScore(channel.name, channel.altNames));
}

int stars(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth)
{
    // The precedence differs from score(), where popularityScore wins: a channel with a score of
    // 95 and an override of 4 sorts by 95 but rates four stars.
    if (channel.popularityStarsOverride)
        return int(std::clamp<qint64>(*channel.popularityStarsOverride, 1, 5));
    return starsForScore(score(channel, localHealth));
}

// Without a table entry a saved channel gets at most 40 + 10 + 6 + 8 = 64 points, so three stars
// is its ceiling; a dead one can still reach 12 + 10 + 6 + 8 = 36, two stars. The cut-offs 50 and
// 32 are those of starsForScore().
int starsForSavedChannel(const TVChannel &channel)
{
    if (const auto curated = lookupKeys(channel.name)) {
        int value = *curated;
        if (channel.healthStatus == TVChannelHealthStatus::dead)
            value -= 18;
        return starsForScore(value);
    }
    int value = channel.healthStatus == TVChannelHealthStatus::healthy ? 40
        : channel.healthStatus == TVChannelHealthStatus::dead           ? 12
                                                                        : 24;
    const qsizetype backups = channel.backupStreamURLStrings.size();
    value += backups >= 2 ? 10 : (backups == 1 ? 6 : 0);
    if (channel.logoURLString && !channel.logoURLString->isEmpty())
        value += 6;
    if (channel.filter.quality == TVQualityPreference::hd1080)
        value += 8;
    else if (channel.filter.quality == TVQualityPreference::hd720)
        value += 5;
    return value >= 50 ? 3 : (value >= 32 ? 2 : 1);
}

} // namespace WorldIPTVPopularityEngine
