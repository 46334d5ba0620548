// The searches give the results they gave before their indexes learned to
// skip channels: generated channels in many scripts, random queries (prefixes,
// typos, swapped and dropped words, numbers), every search and many filters.
// fixtures/search-results.txt holds one line per search and query: the number
// of results and a digest of them (ids in order, scores, flags), recorded from
// the plain scan that scored every channel. A line that differs names the
// search and the query.
//
// NIMB_RECORD_SEARCH_RESULTS=1 writes the file again (only ever from a scan
// that is known to be right).

#include "NimbTestMain.h"
#include "QuickJumpSearchEngine.h"
#include "SidebarChannelSearchEngine.h"
#include "WorldIPTVSearchEngine.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One seeded generator feeds the whole run: it fills a corpus of catalog channels, profiles and
// mosaics, then makes queries from the corpus's names. The test builds three indexes from that
// corpus, sends the queries through the world, sidebar and quick jump searches, and turns each
// answer into a line of text. Lines are compared with the recorded ones by position. The draws
// form a single sequence, so the order of calls to the generator is part of the recording: a draw
// added, dropped or moved changes the channels and queries made after it.
const QStringList kSyllables = {u"ka"_s, u"nal"_s, u"tr"_s, u"spor"_s, u"ha"_s, u"ber"_s, u"no"_s, u"va"_s,
                                u"ze"_s, u"ta"_s, u"mu"_s, u"zik"_s, u"li"_s, u"ve"_s, u"sta"_s, u"ra"_s,
                                u"do"_s, u"ku"_s, u"men"_s, u"ter"_s, u"bel"_s, u"ge"_s, u"sel"_s, u"film"_s,
                                u"ço"_s, u"cuk"_s, u"göz"_s, u"de"_s, u"plus"_s, u"max"_s, u"one"_s, u"net"_s};
// A pick depends on the length of its list as well as on the draw, so adding or reordering entries
// changes the corpus. The entries with a hyphen, slash or plus sign, and those in Cyrillic, Greek
// and Arabic, bring in text that the syllables above can't produce.
const QStringList kWords = {u"Kanal"_s, u"Haber"_s, u"Spor"_s, u"TRT"_s, u"Show"_s, u"Star"_s, u"News"_s,
                            u"Première"_s, u"Télé"_s, u"Ciné"_s, u"Первый"_s, u"Мир"_s, u"Ελλάδα"_s, u"النهار"_s,
                            u"Türk"_s, u"Çocuk"_s, u"İzmir"_s, u"Şok"_s, u"Music"_s, u"Sport"_s, u"Arena"_s,
                            u"C-SPAN"_s, u"Café"_s, u"24/7"_s, u"HD"_s, u"4K"_s, u"+1"_s};
const QStringList kCountries = {u"TR"_s, u"DE"_s, u"FR"_s, u"GB"_s, u"US"_s, u"AZ"_s, u"RU"_s, u"GR"_s, u"INT"_s};
// worldFilter asks for news and sports, so these two have to stay here for its category filters to
// have channels to keep.
const QStringList kCategories = {u"news"_s, u"sports"_s, u"movies"_s, u"music"_s, u"kids"_s, u"general"_s,
                                 u"religious"_s, u"weird-one"_s};
const QStringList kGroups = {u"News"_s, u"Sports"_s, u"Movies"_s, u"Kids"_s, u"Ulusal"_s, u""_s};

// Passed around by reference: a copy would repeat draws already made instead of carrying the
// sequence on.
struct Generator
{
    // The fixed seed gives the same sequence in each run, without which recorded lines could not
    // be compared.
    QRandomGenerator rng{20261214};

    // Gives 0 to n - 1, so n has to be above zero; callers check sizes that could be zero first.
    int below(int n) { return int(rng.bounded(n)); }
    // Returns a reference into the list, so a caller that passes a temporary list has to copy the
    // string within the same statement.
    const QString &pick(const QStringList &list) { return list.at(below(int(list.size()))); }

    QString word()
    {
        // A third of the words come ready-made; the others are one to three syllables with a
        // capital first letter, such as "ka" and "nal" giving "Kanal".
        if (below(3) == 0)
            return pick(kWords);
        QString w;
        for (int s = 1 + below(3); s > 0; --s)
            w += pick(kSyllables);
        // The loop ran at least once and no syllable is empty, so there is a first letter.
        w[0] = w[0].toUpper();
        return w;
    }

    QString name()
    {
        QStringList words;
        for (int n = 1 + below(3); n > 0; --n)
            words.append(word());
        // One name in eight is joined with hyphens, which leaves its words as a single piece when
        // query() splits at spaces.
        QString name = words.join(below(8) ? u" "_s : u"-"_s);
        if (below(3) == 0)
            name += u' ' + QString::number(below(120));
        return name;
    }

    // A query a user might type while looking for `name`.
    QString query(const QString &name)
    {
        QString q = name;
        switch (below(9)) {
        case 0: // a prefix
            // The length runs from one letter to the whole name, so the name must not be empty.
            q = name.left(1 + below(int(name.size())));
            break;
        case 1: // one letter dropped
        case 2: // two neighbours swapped
        case 3: { // one letter replaced
            // The three labels make this branch three times as likely, and a second draw chooses
            // the typo: 3/9 times 1/3 leaves one query in nine for each kind.
            const int kind = below(3);
            // Names under three letters stay as they are, because the range drawn below would be
            // empty.
            if (q.size() < 3)
                break;
            // Picks neither the first nor the last letter: for "Kanal" it is 1 to 3. At 1,
            // dropping gives "Knal" and swapping gives "aKnal", so a swap can still move the first
            // letter.
            const int at = 1 + below(int(q.size()) - 2);
            if (kind == 0)
                q.remove(at, 1);
            else if (kind == 1)
                std::swap(q[at], q[at - 1]);
            else
                q[at] = QChar(u'a' + below(26));
            break;
        }
        case 4: { // words in another order, or one left out
            QStringList words = name.split(u' ');
            // A one-word name passes unchanged and takes no further draw.
            if (words.size() > 1) {
                if (below(2))
                    std::swap(words[0], words[1]);
                else
                    words.removeAt(below(int(words.size())));
            }
            q = words.join(u' ');
            break;
        }
        case 5: // written without spaces, in capitals
            q = name.toUpper().remove(u' ');
            break;
        case 6: // Turkish letters typed plainly
            // Lower case comes first so that capitals are replaced too: "Şok" becomes "şok", then
            // "sok". Other accented letters, such as ö and ü, are kept.
            q = name.toLower().replace(u'ş', u's').replace(u'ç', u'c').replace(u'ğ', u'g').replace(u'ı', u'i');
            break;
        case 7: // a bare number or a syllable
            q = below(2) ? QString::number(below(100)) : pick(kSyllables);
            break;
        default: { // a word and a number
            // Drawn one after the other: the operands of + may be evaluated in
            // either order, and each compiler would then make other queries.
            const int number = below(30);
            q = word() + u' ' + QString::number(number);
            break;
        }
        }
        // One query in ten gets spaces around it, so the recording also covers how the searches
        // treat padding.
        if (below(10) == 0)
            q = u"  "_s + q + u" "_s;
        return q;
    }
};

// The same text gives the same id in each run. Random ids would change the sidebar digests, which
// contain profile channel ids.
QUuid stableID(const QString &text)
{
    return QUuid::createUuidV5(QUuid(u"6ba7b811-9dad-11d1-80b4-00c04fd430c8"_s), text);
}

// Everything the searches read, filled once by the constructor. The loops have to keep their
// order, both for the sequence of draws and because profile channels borrow names, addresses and
// ids from the world list.
struct Corpus
{
    QList<WorldIPTVChannel> world;
    QHash<QString, WorldIPTVCountry> countries;
    QList<TVProfile> profiles;
    QList<MultiviewMosaicPreset> mosaics;
    QSet<QString> favorites;
    QHash<QString, TVChannelHealthStatus> overrides;
    // Holds 2500 catalog names and then 800 profile names. A name that occurs twice is twice as
    // likely to be picked for a query.
    QStringList names; // what queries are made from

    explicit Corpus(Generator &g)
    {
        for (const QString &code : kCountries)
            countries.insert(code, WorldIPTVCountry::make(code, code == u"INT" ? u"World"_s : u"Land "_s + code, {},
                                                          {}, 0));
        for (int i = 0; i < 2500; ++i) {
            WorldIPTVChannel c;
            c.id = u"w%1"_s.arg(i);
            c.name = g.name();
            if (g.below(4) == 0)
                c.altNames = {g.name()};
            if (g.below(12) == 0)
                c.altNames.append(g.word());
            c.countryCode = g.pick(kCountries);
            c.categories = {g.pick(kCategories)};
            // The second category may equal the first, so a channel can list the same category
            // twice.
            if (g.below(5) == 0)
                c.categories.append(g.pick(kCategories));
            if (g.below(6) == 0)
                c.network = g.word();
            // Zero to three streams, so about a quarter of the channels have none. The count runs
            // down, which puts the highest-numbered address first.
            for (int s = g.below(4); s > 0; --s) {
                WorldIPTVStream st;
                st.url = u"https://w.example/%1/%2.m3u8"_s.arg(i).arg(s);
                if (g.below(4))
                    st.quality = g.pick({u"1080p"_s, u"720p"_s, u"576p"_s, u"480p"_s});
                st.isGeoBlocked = g.below(8) == 0;
                if (g.below(6) == 0)
                    st.healthStatus = g.pick({u"healthy"_s, u"dead"_s});
                c.streams.append(st);
            }
            if (g.below(10) == 0)
                c.healthStatus = g.pick({u"healthy"_s, u"dead"_s, u"degraded"_s});
            if (g.below(15) == 0)
                c.youtubeLiveQuery = c.name;
            if (g.below(20) == 0)
                c.popularityScore = g.below(100);
            if (g.below(25) == 0)
                c.popularityStarsOverride = 1 + g.below(5);
            if (g.below(40) == 0)
                favorites.insert(c.id);
            // The cast turns 0 to 3 into a status, so reordering the enum changes what a draw
            // means.
            if (g.below(30) == 0)
                overrides.insert(c.id, TVChannelHealthStatus(g.below(4)));
            world.append(c);
            names.append(c.name);
        }
        for (int p = 0; p < 2; ++p) {
            TVProfile profile;
            profile.id = stableID(u"profile%1"_s.arg(p));
            profile.name = p ? u"Family"_s : u"Ana Profil"_s;
            for (int i = 0; i < 400; ++i) {
                TVChannel::Fields f;
                f.id = stableID(u"channel%1-%2"_s.arg(p).arg(i));
                // About a fifth of the profile channels carry the exact name of a catalog channel,
                // which gives the sidebar and quick jump searches twins to deal with.
                f.name = g.below(5) == 0 ? world.at(g.below(int(world.size()))).name : g.name();
                f.sourceKind = g.below(3) ? TVChannelSourceKind::iptvStream : TVChannelSourceKind::youtubeInterest;
                // Some channels share the first address of the catalog channel at the same
                // position. value(0) gives a default stream when that channel has none, where
                // at(0) would be out of range.
                f.queryOrURL = g.below(10) == 0 ? world.at(i).streams.value(0).url
                                                : u"https://p.example/%1/%2.m3u8"_s.arg(p).arg(i);
                f.categoryGroup = g.pick(kGroups);
                if (g.below(3))
                    f.countryCode = g.pick(kCountries);
                if (g.below(10) == 0)
                    f.epgChannelID = world.at(g.below(int(world.size()))).id;
                for (int k = g.below(4); k > 0; --k) {
                    TVProgram program;
                    program.id = u"p%1"_s.arg(k);
                    program.title = g.name();
                    program.creator = g.word();
                    program.isLive = g.below(2);
                    f.programs.append(program);
                }
                // Without programmes the index stays 0 and nothing is drawn, since below() can't
                // take zero.
                f.currentProgramIndex = f.programs.isEmpty() ? 0 : g.below(int(f.programs.size()));
                profile.channels.append(TVChannel::make(f));
                names.append(f.name);
            }
            profiles.append(TVProfile::make(profile));
        }
        // The name is the one argument that draws, so the order in which arguments are evaluated
        // doesn't matter here.
        for (int m = 0; m < 3; ++m)
            mosaics.append(MultiviewMosaicPreset::make(stableID(u"mosaic%1"_s.arg(m)), g.name(), MultiviewLayout::quad,
                                                       {}, u"#112233"_s));
    }
};

// The line breaks keep neighbouring parts apart, so "a", "b" and "ab" differ, and a change of
// order shows. The first 16 hex digits are 64 bits of the hash.
QString digest(const QStringList &parts)
{
    const QByteArray bytes = parts.join(u'\n').toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
}

// "<search> <variant> [<query>] <how found> <count> <digest>"; how found: d for
// direct, f for fuzzy, one letter per list the search returns.
QString line(const QString &search, int variant, const QString &query, const QString &how, qsizetype count,
             const QStringList &parts)
{
    return u"%1 %2 [%3] %4 %5 %6"_s.arg(search).arg(variant).arg(query, how).arg(count).arg(digest(parts));
}

QString how(bool fuzzy)
{
    return fuzzy ? u"f"_s : u"d"_s;
}

// Variant 0 sets just the query and the order. The country "tr" and the category "NEWS" are
// spelled in another case than in the corpus, so the recording covers that difference as well.
WorldIPTVFilterState worldFilter(int variant, const QString &query)
{
    WorldIPTVFilterState f;
    f.query = query;
    // Four orders over eight variants: 1 and 5 share an order but filter differently.
    f.sortOrder = WorldIPTVSortOrders::allCases().at(variant % 4);
    switch (variant) {
    case 1: f.countryCode = u"tr"_s; break;
    case 2: f.categoryID = u"NEWS"_s; break;
    case 3: f.hdOnly = true; f.hideGeoBlocked = false; break;
    case 4: f.healthyOnly = true; break;
    case 5: f.favoritesOnly = true; f.hideDead = false; break;
    case 6: f.minimumStars = 3; f.countryCode = u"DE"_s; break;
    case 7: f.countryCode = u"GB"_s; f.categoryID = u"sports"_s; f.hideGeoBlocked = false; break;
    default: break;
    }
    return f;
}

QStringList worldParts(const WorldIPTVSearchResult &r)
{
    QStringList parts{QString::number(r.isIntuitiveFallback), QString::number(r.relaxedScope)};
    for (const WorldIPTVChannel &c : r.channels)
        parts.append(c.id);
    return parts;
}

// Profile ids come before catalog ids. The line's count is the sum of both lists, so a channel
// that moves from one list to the other shows up in the digest alone.
QStringList sidebarParts(const SidebarChannelSearchResult &r)
{
    QStringList parts{QString::number(r.profileUsedIntuitiveFallback), QString::number(r.catalogUsedIntuitiveFallback),
                      QString::number(r.catalogMatchesPrioritized)};
    for (const TVChannel &c : r.profileChannels)
        parts.append(c.id.toString());
    for (const WorldIPTVChannel &c : r.catalogChannels)
        parts.append(c.id);
    return parts;
}

// The score stands beside the id, so a score that changes without moving its row still changes the
// digest.
QStringList quickJumpParts(const QList<QuickJumpSearchItem> &items)
{
    QStringList parts;
    for (const QuickJumpSearchItem &item : items)
        parts.append(item.id + u' ' + QString::number(item.score));
    return parts;
}

} // namespace

class TestSearchEquivalence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Orders compare names with the locale's collation.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The 600 drawn queries and 12 fixed ones give three lines each, 1836 in all.
    void resultsAsRecorded()
    {
        Generator g;
        const Corpus corpus(g);
        QStringList queries;
        for (int i = 0; i < 600; ++i)
            queries.append(g.query(g.pick(corpus.names)));
        // These take no draw and stand last, so one added at the end leaves the variants of the
        // earlier queries alone.
        queries.append({u"k"_s, u"ka"_s, u"kanal"_s, u"kanl habre"_s, u"42"_s, u"trt 1"_s, u"news sport"_s,
                        u"première"_s, u"первый"_s, u"cspan2"_s, u"★"_s, u"   "_s});

        const WorldIPTVSearchIndex worldIndex(corpus.world, corpus.countries, NimbLanguage::tr);
        const SidebarChannelSearchIndex sidebarIndex(corpus.profiles.first().channels, corpus.world, corpus.countries);
        const QuickJumpSearchIndex quickJumpIndex(corpus.profiles, corpus.mosaics, corpus.world, corpus.countries);

        QStringList lines;
        for (int i = 0; i < queries.size(); ++i) {
            const QString &q = queries.at(i);
            // The position chooses the variant, so a query inserted earlier shifts the filters of
            // those after it. Query 11 has variant 3: HD only, with overrides, and at most 24
            // results.
            const int variant = i % 8;
            const auto world = WorldIPTVSearchEngine::search(worldIndex, worldFilter(variant, q), corpus.favorites,
                                                             variant % 2 ? corpus.overrides
                                                                         : QHash<QString, TVChannelHealthStatus>(),
                                                             variant == 3 ? std::optional<int>(24) : std::nullopt);
            lines.append(line(u"world"_s, variant, q, how(world.isIntuitiveFallback), world.channels.size(),
                              worldParts(world)));

            // Variants 1, 4 and 7 search within a group. The line shows variant % 3, so 1 and 4
            // look alike there although their limits are 10 and 40.
            const std::optional<QString> group = variant % 3 == 1 ? std::optional<QString>(u"news"_s) : std::nullopt;
            const auto sidebar = SidebarChannelSearchEngine::search(q, sidebarIndex, group, corpus.overrides,
                                                                    NimbLanguage::en, variant % 2 ? 10 : 40);
            lines.append(line(u"sidebar"_s, variant % 3, q,
                              how(sidebar.profileUsedIntuitiveFallback) + how(sidebar.catalogUsedIntuitiveFallback),
                              sidebar.profileChannels.size() + sidebar.catalogChannels.size(), sidebarParts(sidebar)));

            const auto items = QuickJumpSearchEngine::search(q, quickJumpIndex, corpus.profiles.first().id,
                                                             corpus.favorites, variant % 2 ? 22 : 60);
            // The list has no fallback flag of its own, so the mark on the first row's subtitle
            // tells; an empty list counts as direct.
            const bool fuzzyRows = !items.isEmpty() && items.first().subtitle.startsWith(u"≈"_s);
            lines.append(line(u"quickjump"_s, variant % 2, q, how(fuzzyRows), items.size(), quickJumpParts(items)));
        }

        const QString path = NimbTestEnvironment::testsSourceDir() + QStringLiteral("/NimbTVCoreTests/Search/fixtures/search-results.txt");
        if (qEnvironmentVariableIsSet("NIMB_RECORD_SEARCH_RESULTS")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(lines.join(u'\n').toUtf8() + '\n');
            // Ends the test here, so a recording run is reported as skipped and compares nothing.
            QSKIP("results recorded");
        }
        QFile in(path);
        QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(path));
        const QStringList recorded = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Stops the test when the counts differ, which keeps recorded.at(i) below within range.
        QCOMPARE(lines.size(), recorded.size());
        int differing = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i) != recorded.at(i)) {
                // Prints the first ten differences but counts them all for the final check.
                if (++differing <= 10)
                    qWarning().noquote() << "now:" << lines.at(i) << "\n    was:" << recorded.at(i);
            }
        }
        QCOMPARE(differing, 0);
    }
};

NIMB_TEST_GUILESS_MAIN(TestSearchEquivalence)
#include "tst_search_equivalence.moc"
