/*
 * Gives countries and channels the ranks by which they can be ordered, a lower rank coming first.
 * A country's rank depends on the home country: home itself, then its companions, then the global
 * order, then everything else. A channel's rank is its slot in the dial of its own country, found
 * by normalized name. The tables are built from string literals on first use and then only read.
 * sortCountries combines the country rank with the localized name, while applying the channel
 * ranks is left to the caller.
 */
#include "WorldIPTVCountryLineup.h"

#include "WorldIPTVPopularityEngine.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace WorldIPTVCountryLineup {
namespace {

// The fallback order after home and companions. Position matters: inserting a code moves the later
// ones back by a rank. The literal's first piece ends in a space so that QA and EG stay two codes.
const QStringList &globalCountryOrder()
{
    static const QStringList order = QStringLiteral(
        "TR AZ CY US GB DE FR IT ES NL AT CH PT PL GR SE NO DK FI BE IE RO CZ HU JP KR CA AU NZ BR MX AR IN AE SA QA "
        "EG KZ UZ KG TM UA RU SG CN INT").split(QLatin1Char(' '));
    return order;
}

// The first code of each row is the home country, the rest follow it in rank order. A home without
// a row has no companions and goes straight to the global order. A companion need not be in the
// global order: TW ranks 2 for home JP but 1000 for home DE.
const QHash<QString, QStringList> &companions()
{
    static const QHash<QString, QStringList> table = [] {
        const char *rows[] = {
            "TR AZ CY KZ UZ KG TM DE GB US", "AZ TR CY KZ UZ RU DE GB US", "DE AT CH TR GB FR NL US",
            "AT DE CH IT GB US",             "CH DE FR IT AT GB US",      "FR BE CH CA GB DE ES IT US",
            "ES MX AR PT FR IT GB US",       "GB IE US CA AU NZ DE FR",   "US CA GB AU MX NZ DE FR",
            "AU NZ GB US CA",                "NZ AU GB US CA",            "NL BE DE GB FR US",
            "IT CH FR DE ES GB US",          "PT BR ES FR GB US",         "BR PT AR MX US ES",
            "AE SA QA EG TR GB US",          "SA AE QA EG TR GB US",      "JP KR TW SG US GB",
            "KR JP SG US GB",
        };
        QHash<QString, QStringList> t;
        for (const char *row : rows) {
            QStringList codes = QString::fromLatin1(row).split(QLatin1Char(' '));
            const QString primary = codes.takeFirst();
            t.insert(primary, codes);
        }
        return t;
    }();
    return table;
}

// Slots separated by "|", aliases of one slot by ",".
QHash<QString, int> buildDial(const char *dialSlots)
{
    QHash<QString, int> dial;
    const QStringList list = QString::fromLatin1(dialSlots).split(QLatin1Char('|'));
    // Slots count from 1, and every alias takes the number of its slot: in
    // "trt1|atv|kanald|showtv,show" both showtv and show get 4. A key repeated in a later slot
    // would take the later number.
    for (qsizetype i = 0; i < list.size(); ++i)
        for (const QString &key : list.at(i).split(QLatin1Char(','), Qt::SkipEmptyParts))
            dial.insert(key.trimmed(), int(i + 1));
    return dial;
}

// One dial per country, because the same key can belong in different slots: fox is 6 in TR and 4
// in US. Keys have to be spelled as normalizedKey returns them, or lookup cannot find them. Where
// a literal continues on the next line, the "|" ending the piece keeps two slots from merging.
const QHash<QString, QHash<QString, int>> &countryChannelDial()
{
    static const QHash<QString, QHash<QString, int>> table = [] {
        struct Row { const char *code; const char *dialSlots; };
        static const Row rows[] = {
            {"TR", "trt1|atv|kanald|showtv,show|startv,star|now,nowtv,fox,foxturkiye|tv8|kanal7|beyaztv|trthaber|ntv|"
                   "cnnturk|haberturk,haberturktv|ahaber|halktv|sozcutv,szctv|haberglobal|tgrthaber|24tv,tv24|360,360tv|"
                   "tele1|ulketv|tvnet|krttv,krt|tv100|ekoltv|flashhaber,flashhabertv|benguturk,benguturktv|ulusalkanal|"
                   "bloomberght|cnbce|ekoturk|apara|trtspor|trtsporyildiz,trtspor2|aspor|htsportv,htspor|"
                   "beinsportshaber,beinsports,beinsports1turk|tivibuspor|fbtv|gstv|bjktv|tjktv|trtbelgesel|trt2|"
                   "tgrtbelgesel,tgrtbelgeseltv|dmax|tlc|trtcocuk|minikago|minikacocuk|cartoonnetwork|trtdiyanetcocuk|"
                   "spacetoonturkey,spacetoon|trtmuzik|kralpoptv,kralpop,kraltv|powerturktv,powerturk|powertv|dreamturk|"
                   "number1tv|powerlove,powerdance,powerturkakustik,powerturkslow|a2,a2tv|tv85,tv8bucuk|teve2|eurod|"
                   "kanaldrama,kanalddrama|showturk,showmax|eurostar|atvavrupa,atveurope|trtworld|trtturk|trtavaz|"
                   "trtkurdi|trtarabi|tbmmtv|diyanettv|vavtv|trtebailkokul|trtebaortaokul|trtebalise|dha|ciftcitv|kanalb"},
            {"AZ", "aztv|ictimaitv,itvaz|xezertv,xazartv|atv|spacetv,space|arb24,arb|cbcsport|azstartv|realaz"},
            {"CY", "brt1|brt2|rik1,rikhd|riksat|sigmatv,sigma|ant1|sat7turk"},
            {"KZ", "qazaqstan|khabar|khabar24,24kz|qazsport|ktk"},
            {"UZ", "ozbekiston|ozbekiston24|sevimli,sevimlitv|sportuz"},
            {"KG", "ktrk|alatoo24|eltr"},
            {"TM", "altynasyr|turkmenistan|turkmenistansport,turkmensporty"},
            {"DE", "daserste,ard|zdf|rtl|sat1|prosieben|vox|kabeleins|arte|3sat|phoenix|tagesschau24|welt|ntv,ntvde|"
                   "dwnews,dw,deutschewelle|euronewsdeutsch|zdfneo|zdfinfo|kika|sport1"},
            {"AT", "orf1|orf2|orf3|servustv|puls4|atv"},
            {"CH", "srf1|srf2|srfinfo|rtsun|rsila1"},
            {"GB", "bbcone|bbctwo|itv1|channel4|channel5|bbcnews,bbcworldnews,bbc|skynews|gbnews|cnbcuk,cnbceurope,cnbc|"
                   "eurosport1,eurosport|topgear"},
            {"US", "nbcnews,nbcnewsnow|abcnews,abcnewslive|cbsnews,cbsnews247|fox,foxnews,livenowbyfox|pbs|cnn,cnninternational|"
                   "cnbc|bloomberg,bloombergtv,bloombergtvplus|nasatv,nasaplus|scrippsnews|courttv|cheddarnews|tastemade|"
                   "topgear|failarmy"},
            {"FR", "tf1|france2|france3|france5|m6|arte|bfmtv|cnews|lci|franceinfo|france24,france24english|tv5monde|"
                   "euronewsfrancais|eurosport1,eurosport"},
            {"IT", "rai1|rai2|rai3|rete4|canale5|italia1|la7|tv8|nove|rainews24|skytg24"},
            {"ES", "la1|la2|antena3|cuatro|telecinco|lasexta|rtve24h,24h,canal24horas|telemadrid|tv3"},
            {"NL", "npo1|npo2|npo3|nos|at5|omroepbrabant|xitehits"},
            {"PT", "rtp1|rtp2|sic|tvi|rtp3|sicnoticias|cmtv"},
            {"PL", "tvp1|tvp2|polsat|tvn|tvpinfo"},
            {"GR", "ert1|ert2|ert3|ertnews|ertworld|star|mega|skai|alpha|openbeyond|action24"},
            {"SE", "svt1|svt2|tv4|svtbarn|expressentv"},
            {"NO", "nrk1|nrk2|nrk3|tv2nyheter"},
            {"DK", "dr1|dr2|tv2news|drramasjang"},
            {"FI", "yletv1|yletv2|yleteemafem|mtv3"},
            {"BE", "laune|vrt1|tipik|canvas|rtlbe"},
            {"IE", "rte1|rte2|rtenews|tg4"},
            {"RO", "tvr1|tvr2|protv|digi24|antena3cnn"},
            {"CZ", "ct1|ct24|ctsport|ctd|nova"},
            {"HU", "m1|duna|rtl|tv2"},
            {"UA", "suspilne|1plus1,1plus1international|inter|ictv|espreso|freedom"},
            {"JP", "nhkg,nhk|nhkworldjapan,nhkworld|tvasahi|tvtokyo|fujitv|qvc"},
            {"KR", "kbs1|kbs2|mbc|sbs|ebs1|ytn|kbsworld|arirang"},
            {"AU", "abcnews,abcnewsau|sbs|7news|9news|10news"},
            {"NZ", "tvnz1|tvnz2|three|rnz|parliamenttv|hgtv"},
            {"CA", "cbcnews,cbc|ctv|global|citytv"},
            {"BR", "globo,tvglobo|sbt|record|band"},
            {"MX", "lasestrellas|aztecauno|univision|forotv|milenio|canalonce|telehit"},
            {"AR", "tvpublica|telefe|eltrece|tn,todonoticias|c5n|canal26"},
            {"IN", "ddnational|ddnews|ndtv|wion|cnbcawaaz"},
            {"AE", "alarabiya|mbc1|skynewsarabia|cnbcarabiya"},
            {"SA", "alsaudiya|alhadath|asharqnews|alekhbariya|rotanaclassic"},
            {"QA", "aljazeera,aljazeeraenglish,aljazeeraarabic|qatartelevision|qatartelevision2|alkassone"},
            {"EG", "mbcmasr|nilenews|alghadtv|dmc"},
            {"SG", "cna,channelnewsasia"},
            {"INT", "euronews,euronewsenglish|aljazeeraenglish,aljazeera|trtworld|dwnews,dw|france24|bloomberg,bloombergtv|redbulltv"},
        };
        QHash<QString, QHash<QString, int>> t;
        for (const Row &row : rows)
            t.insert(QString::fromLatin1(row.code), buildDial(row.dialSlots));
        return t;
    }();
    return table;
}

// Tries the plain key before the stripped one, so the entry for the plain form wins when both are
// in the dial. The second search is skipped if the keys are equal, as it could only miss again.
std::optional<int> lookup(const QHash<QString, int> &dial, const QString &name)
{
    const QString plain = WorldIPTVPopularityEngine::normalizedKey(name, false);
    if (const auto it = dial.constFind(plain); it != dial.constEnd())
        return *it;
    const QString stripped = WorldIPTVPopularityEngine::normalizedKey(name, true);
    if (stripped != plain)
        if (const auto it = dial.constFind(stripped); it != dial.constEnd())
            return *it;
    return std::nullopt;
}

} // namespace

// Counts through companions and global order and returns the count at which the code turns up. For
// home DE the companions AT to US take 1 to 7, then AZ gets 8, since TR is already a companion,
// and IT gets 10. Only code is upper-cased, so homeCountry has to arrive in upper case.
int countryPriorityRank(const QString &code, const QString &homeCountry)
{
    const QString upper = code.toUpper();
    if (upper == homeCountry)
        return 0;
    int counter = 1;
    const QStringList companionList = companions().value(homeCountry);
    for (const QString &entry : companionList) {
        if (entry == homeCountry)
            continue;
        if (entry == upper)
            return counter;
        ++counter;
    }
    for (const QString &entry : globalCountryOrder()) {
        // Codes already counted are passed over without advancing the counter, which keeps the
        // ranks free of gaps.
        if (entry == homeCountry || companionList.contains(entry))
            continue;
        if (entry == upper)
            return counter;
        ++counter;
    }
    // Above any rank the two tables can yield, so unlisted countries come last and tie;
    // sortCountries then orders them by name.
    return 1000;
}

int countryPriorityRank(const QString &code, NimbLanguage language, const QLocale &locale)
{
    return countryPriorityRank(code, WorldIPTVCountryHelper::primaryCountryCode(language, locale));
}

// Returns the same countries, reordered. Rank and localized name are computed once per entry
// before sorting, not in each comparison. The localized name serves only for the order and is not
// written into the result.
QList<WorldIPTVCountry> sortCountries(const QList<WorldIPTVCountry> &countries, NimbLanguage language,
                                      const QLocale &locale)
{
    const QString home = WorldIPTVCountryHelper::primaryCountryCode(language, locale);
    struct Entry { WorldIPTVCountry country; int rank; QString name; };
    QList<Entry> entries;
    entries.reserve(countries.size());
    for (const WorldIPTVCountry &c : countries)
        entries.append({c, countryPriorityRank(c.code, home),
                        WorldIPTVCountryHelper::localizedName(c.code, c.name, language)});
    QCollator collator(language.locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names decide only between equal ranks, and stable sorting keeps the input order where those
    // also compare equal, for instance when they differ only in case.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return collator.compare(a.name, b.name) < 0;
    });
    QList<WorldIPTVCountry> out;
    out.reserve(entries.size());
    for (const Entry &e : entries)
        out.append(e.country);
    return out;
}

// The 1-based slot of a channel in its country's dial. nullopt covers both a country without a
// dial and a channel that is not in it, so a caller has to place unranked channels itself.
std::optional<int> channelDialRank(const QString &name, const QStringList &altNames, const QString &countryCode)
{
    const auto &dials = countryChannelDial();
    const auto it = dials.constFind(countryCode.toUpper());
    if (it == dials.constEnd())
        return std::nullopt;
    if (const auto hit = lookup(*it, name))
        return hit;
    // The main name has precedence; after it the first alternative that matches wins, even if a
    // later one would give a lower slot.
    for (const QString &alt : altNames)
        if (const auto hit = lookup(*it, alt))
            return hit;
    return std::nullopt;
}

std::optional<int> channelDialRank(const WorldIPTVChannel &channel)
{
    return channelDialRank(channel.name, channel.altNames, channel.countryCode);
}

} // namespace WorldIPTVCountryLineup
