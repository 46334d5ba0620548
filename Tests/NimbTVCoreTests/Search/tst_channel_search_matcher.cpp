// Query preparation, the direct tiers and the fuzzy score of the shared channel matcher.

#include "ChannelSearchMatcher.h"
#include "NimbTestMain.h"

#include <QRandomGenerator>
#include <QTest>

using namespace ChannelSearchMatcher;

// Qt Test runs each slot once, or once per row when a slot of the same name ending in _data
// exists, so such a pair must be renamed together. The tests go from text folding through query
// preparation to the two scores, because a wrong fold also shifts the scores further down.
class TestChannelSearchMatcher : public QObject
{
    Q_OBJECT

private slots:
    void normalizeWords_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("normalized");
        // Plain Unicode lowercasing turns İ into an i followed by a combining dot; the expected
        // text has no such dot left.
        QTest::newRow("turkish capitals") << QStringLiteral("İZMİR") << QStringLiteral("izmir");
        QTest::newRow("turkish letters") << QStringLiteral("Şok TV") << QStringLiteral("sok tv");
        // The dotless ı has no accent to strip, so it needs its own mapping to i, unlike ç and ğ.
        QTest::newRow("dotless i") << QStringLiteral("Çağrı") << QStringLiteral("cagri");
        QTest::newRow("accent folded") << QStringLiteral("Café") << QStringLiteral("cafe");
        QTest::newRow("combining accent is one character") << QStringLiteral("Cafe\u0301 Noir") << QStringLiteral("cafe noir");
        QTest::newRow("punctuation runs collapse") << QStringLiteral("C-SPAN  //  2") << QStringLiteral("c span 2");
        QTest::newRow("no leading or trailing space") << QStringLiteral(" !TRT 1! ") << QStringLiteral("trt 1");
        QTest::newRow("crlf is one break") << QStringLiteral("a\r\nb") << QStringLiteral("a b");
        // The й decomposes into и plus a breve, and folding drops the breve as it drops a Latin
        // accent. That is why the last letter of the first word changes.
        QTest::newRow("other scripts survive") << QStringLiteral("Первый канал") << QStringLiteral("первыи канал");
        // The digit is kept in its own script and is not converted to an ASCII 2.
        QTest::newRow("arabic digits are numbers") << QStringLiteral("MBC ٢") << QStringLiteral("mbc ٢");
        QTest::newRow("symbols only") << QStringLiteral("★ ♥ —") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void normalizeWords()
    {
        QFETCH(QString, input);
        QFETCH(QString, normalized);
        // The namespace is spelled out because the slot of the same name would otherwise hide the
        // matcher's function inside this class. compactKey has no such clash.
        QCOMPARE(ChannelSearchMatcher::normalizeWords(input), normalized);
        // The compact key must equal the normalized text with its spaces removed: "c span 2" gives
        // "cspan2".
        QCOMPARE(compactKey(input), QString(normalized).remove(QLatin1Char(' ')));
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QStringList>("tokens");
        // A change between letters and digits ends a token even without a space, so "trt1" and
        // "trt 1" yield the same tokens.
        QTest::newRow("digits split") << QStringLiteral("trt1 hd") << QStringList{"trt", "1", "hd"};
        QTest::newRow("digit then letter") << QStringLiteral("4k") << QStringList{"4", "k"};
        QTest::newRow("letters then digit") << QStringLiteral("bbc2") << QStringList{"bbc", "2"};
        QTest::newRow("space runs") << QStringLiteral("a  b") << QStringList{"a", "b"};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void tokens()
    {
        QFETCH(QString, normalized);
        QFETCH(QStringList, tokens);
        QCOMPARE(splitAlphaNumericTokens(normalized), tokens);
    }

    void prepareQueryExample()
    {
        const PreparedQuery q = prepareQuery(QStringLiteral("  TRT 1 HD \n"));
        // The raw text is trimmed, including the line break, but keeps its case and inner spaces.
        QCOMPARE(q.raw, QStringLiteral("TRT 1 HD"));
        QCOMPARE(q.normalized, QStringLiteral("trt 1 hd"));
        QCOMPARE(q.compact, QStringLiteral("trt1hd"));
        QCOMPARE(q.tokens, (QStringList{"trt", "1", "hd"}));
        QCOMPARE(q.numericTokens, QStringList{"1"});
        // The pairs come from the compact form "trt1hd", so "t1" and "1h" run across word breaks.
        // Six characters give five pairs.
        QCOMPARE(q.bigrams, (QSet<QString>{"tr", "rt", "t1", "1h", "hd"}));
        QVERIFY(!q.isEmpty());

        // Text made only of spaces and punctuation folds to nothing and must count as empty,
        // although the trimmed input still has characters.
        const PreparedQuery blank = prepareQuery(QStringLiteral("  -- !! "));
        QVERIFY(blank.isEmpty());
        QVERIFY(blank.tokens.isEmpty());
        QVERIFY(blank.bigrams.isEmpty());
        // A blank query has to score 0 explicitly, since an empty string is a prefix of every name
        // and would otherwise match everything.
        QCOMPARE(ChannelSearchMatcher::directScore(blank, QStringLiteral("TRT"), {}, std::nullopt, QStringLiteral("x")), 0);
        QCOMPARE(ChannelSearchMatcher::intuitiveScore(blank, QStringLiteral("TRT"), {}, std::nullopt, QStringLiteral("x")), 0);
        QCOMPARE(makeBigrams(QStringLiteral("trt1")), (QSet<QString>{"tr", "rt", "t1"}));
        // One character has no neighbour, so the set is empty.
        QVERIFY(makeBigrams(QStringLiteral("a")).isEmpty());
    }

    void directScore_data()
    {
        // The cells below are plain literals; Qt Test stores a const char * as a QString, which
        // matches these columns. The rows go from the strongest tier to the weakest, with the
        // primary name first, then alternative names, the network and the joined text.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QStringList>("altNames");
        QTest::addColumn<QString>("network"); // empty = none
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("score");
        QTest::newRow("compact equal") << "trt 1" << "TRT1" << QStringList{} << "" << "" << 320;
        QTest::newRow("normalized equal, compact differs") << "t r-t" << "T R T" << QStringList{} << "" << "" << 320;
        // "trt" starts "trthaber" but does not equal it, so the score drops from 320 to 245.
        QTest::newRow("compact prefix") << "trt" << "TRT Haber" << QStringList{} << "" << "" << 245;
        QTest::newRow("compact contains") << "haber" << "TRT Haber" << QStringList{} << "" << "" << 180;
        // "kanaldort" merely contains "dort", which gives 145. The exact name after it would give
        // 260 but is not considered, so the order of alternative names affects the score.
        QTest::newRow("first alt name decides") << "dört" << "Kanal D" << QStringList{"Kanal Dört", "Dört"} << "" << "" << 145;
        QTest::newRow("alt equal") << "dört" << "Kanal D" << QStringList{"Dört", "Kanal Dört"} << "" << "" << 260;
        // The empty first entry is passed over and does not count as a match; "kanald" then starts
        // "kanaldort".
        QTest::newRow("alt prefix") << "kanal d" << "KD" << QStringList{"", "Kanal Dört"} << "" << "" << 195;
        QTest::newRow("network equal") << "dogan" << "Kanal D" << QStringList{} << "Doğan" << "" << 155;
        QTest::newRow("network contains") << "dogan" << "Kanal D" << QStringList{} << "Doğan Yayın" << "" << 115;
        // Neither text alone contains "stardrama"; only name and extra text joined do.
        QTest::newRow("combined compact") << "star drama" << "Star" << QStringList{} << "" << "Drama" << 105;
        // The words are in the other order, so "dramastar" is not in "stardrama". Each word is
        // found on its own, which gives the lower 90.
        QTest::newRow("every word") << "drama star" << "Star" << QStringList{} << "" << "Drama" << 90;
        QTest::newRow("a word missing") << "drama news" << "Star" << QStringList{} << "" << "Drama" << 0;
        QTest::newRow("no match") << "xyz" << "TRT 1" << QStringList{} << "" << "" << 0;
        // The name folds to an empty string, which must not pass as a match for a real query.
        QTest::newRow("symbol-only candidate") << "trt" << "★★" << QStringList{} << "" << "" << 0;
        // The same containment in the primary name would give 180; through the extra text it is
        // worth only 105.
        QTest::newRow("extra text reached only in combined") << "sport" << "beIN 1" << QStringList{} << "" << "Sports" << 105;
    }
    void directScore()
    {
        QFETCH(QString, query);
        QFETCH(QString, primary);
        QFETCH(QStringList, altNames);
        QFETCH(QString, network);
        QFETCH(QString, extra);
        QFETCH(int, score);
        const std::optional<QString> net = network.isEmpty() ? std::nullopt : std::optional<QString>(network);
        const PreparedQuery q = prepareQuery(query);
        QCOMPARE(ChannelSearchMatcher::directScore(q, primary, altNames, net, extra), score);
        // The folded candidate scores the same as the plain texts.
        QCOMPARE(ChannelSearchMatcher::directScore(q, makeCandidate(primary, altNames, net, extra)), score);
    }

    void damerauLevenshtein_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("distance");
        // A distance equal to the limit is still within it and is returned exactly.
        QTest::newRow("transposition") << "trt" << "rtt" << 1 << 1;
        // The lengths already differ by 3, so no alignment can stay within 2.
        QTest::newRow("length gap beyond limit") << "abc" << "abcdef" << 2 << 3;
        QTest::newRow("equal") << "kanal" << "kanal" << 1 << 0;
        QTest::newRow("one substitution") << "kanal" << "kanel" << 2 << 1;
        // All four letters differ, so the true distance is 4. The expected 2 is limit + 1, which
        // just says the limit was passed.
        QTest::newRow("row minimum over limit") << "abcd" << "wxyz" << 1 << 2;
        QTest::newRow("empty left") << "" << "ab" << 3 << 2;
        QTest::newRow("empty right") << "abc" << "" << 3 << 3;
        // Two positions differ, but swapping the neighbours a and b is a single edit.
        QTest::newRow("two edits") << "haber" << "hbaer" << 2 << 1;
    }
    void damerauLevenshtein()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, limit);
        QFETCH(int, distance);
        QCOMPARE(boundedDamerauLevenshtein(a, b, limit), distance);
    }

    // The bit-parallel distance against the table one, on random texts over a
    // small alphabet (so that matches, swaps and repeats are common), with a
    // letter outside ASCII and one id made for a cluster of several code points.
    void bitParallelDistanceMatchesTable()
    {
        // The fixed seed repeats the same texts on each run, so a reported round can be
        // reproduced.
        QRandomGenerator rng(1402);
        // The last value lies above U+10FFFF, the highest code point, so it cannot collide with a
        // real character.
        const ChannelSearchMatcher::Chars alphabet = {U'a', U'b', U'c', U'd', U'\u00e7', 0x1234567};
        const auto randomText = [&](int maxLength) {
            ChannelSearchMatcher::Chars text;
            // bounded() excludes its upper end, hence the + 1. Lengths run from 0 to maxLength, so
            // empty texts are covered too.
            for (int n = int(rng.bounded(maxLength + 1)); n > 0; --n)
                text.push_back(alphabet[rng.bounded(int(alphabet.size()))]);
            return text;
        };
        for (int round = 0; round < 20000; ++round) {
            // Each tenth round allows up to 80 characters, more than a 64-bit word has bits; the
            // others stay short, where small limits are more often met.
            const ChannelSearchMatcher::Chars pattern = randomText(round % 10 == 0 ? 80 : 14);
            const ChannelSearchMatcher::Chars text = randomText(round % 10 == 0 ? 80 : 16);
            // Rounds 0, 1, 2 and 3 use the limits 1, 2, 3 and 1000. No distance here can exceed
            // 80, so 1000 compares exact values without any cut-off.
            const int limit = round % 4 == 3 ? 1000 : 1 + round % 3;
            const int table = ChannelSearchMatcher::boundedDamerauLevenshtein(pattern, text, limit);
            // Past the limit the two functions need not agree on the value, so the table result is
            // clamped: 5 with limit 2 becomes 3, which distanceWithin must return.
            const int expected = table <= limit ? table : limit + 1;
            const auto bits = ChannelSearchMatcher::bitPattern(pattern);
            const int actual = ChannelSearchMatcher::distanceWithin(bits, pattern, text.data(), int(text.size()), limit);
            // QFAIL leaves the slot, so the first mismatch ends the test.
            if (actual != expected)
                QFAIL(qPrintable(QStringLiteral("round %1: %2 instead of %3").arg(round).arg(actual).arg(expected)));
        }
    }

    void subsequence()
    {
        // Gaps are allowed: t and r open the text and h follows later.
        QVERIFY(isSubsequence(QStringLiteral("trh"), QStringLiteral("trthaber")));
        // The same kind of letters in the wrong order: after the h only "aber" is left, with no t.
        QVERIFY(!isSubsequence(QStringLiteral("htr"), QStringLiteral("trthaber")));
        QVERIFY(isSubsequence(QString(), QStringLiteral("x")));
    }

    void intuitiveScore_data()
    {
        // The whole-text part is 185 × (1 − distance / longer length), rounded. For distance 1 of
        // 4 that is 138.75, so 139, and the number adjustment is applied afterwards: 139 − 26 =
        // 113.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QStringList>("altNames");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("score");
        // Whole-text distance 1 of 4 → 139; numeric word 1 vs 2 share no digit → −26.
        QTest::newRow("wrong number") << "trt 2" << "TRT 1" << QStringList{} << "" << "" << 113;
        // Same text, matching number: 185 + 35.
        QTest::newRow("right number") << "trt 1" << "TRT 1" << QStringList{} << "" << "" << 220;
        // One transposition of 7 → 159; the digits 12 and 21 are shared: −12.
        QTest::newRow("shared digit") << "kanal 12" << "Kanal 21" << QStringList{} << "" << "" << 147;
        // Distance 1 of 5 → 148; a candidate without numbers loses 34.
        QTest::newRow("no numbers in candidate") << "show 2" << "Show" << QStringList{} << "" << "" << 114;
        // Letters in order beat the one-typo word "haber" (116): 4/8 × 85 + 75 = 117.5 → 118.
        QTest::newRow("subsequence of a longer name") << "habr" << "TRT Haber" << QStringList{} << "" << "" << 118;
        // One transposition of five letters: 185 × 0.8.
        QTest::newRow("transposed letters") << "habre" << "Haber" << QStringList{"TRT"} << "" << "" << 148;
        // Alternative names lose 8, the network 16.
        QTest::newRow("alt name minus 8") << "kanald" << "KD" << QStringList{"Kanal D"} << "" << "" << 177;
        QTest::newRow("network minus 16") << "kanald" << "KD" << QStringList{} << "Kanal D" << "" << 169;
        // Two words, one covered by the extra text: 58 + 22 for the number.
        QTest::newRow("coverage with number") << "sport 5" << "Arena" << QStringList{} << "" << "Sport 5" << 137;
        // Two words, each inside a longer word of the name: 2/2 × 115 (the letter
        // pairs alone give 91).
        QTest::newRow("coverage inside words") << "news sport" << "Eurosport Newsroom" << QStringList{} << ""
                                                << "" << 115;
        // The texts are equal once folded, yet a single character is too short for fuzzy scoring
        // and gets 0.
        QTest::newRow("one character") << "t" << "T" << QStringList{} << "" << "" << 0;
        QTest::newRow("nothing alike") << "zzzz" << "TRT Haber" << QStringList{} << "" << "" << 0;
        QTest::newRow("symbol-only candidate") << "trt" << "★" << QStringList{} << "" << "" << 0;
    }
    void intuitiveScore()
    {
        QFETCH(QString, query);
        QFETCH(QString, primary);
        QFETCH(QStringList, altNames);
        QFETCH(QString, network);
        QFETCH(QString, extra);
        QFETCH(int, score);
        const std::optional<QString> net = network.isEmpty() ? std::nullopt : std::optional<QString>(network);
        const PreparedQuery q = prepareQuery(query);
        QCOMPARE(ChannelSearchMatcher::intuitiveScore(q, primary, altNames, net, extra), score);
        QCOMPARE(ChannelSearchMatcher::intuitiveScore(q, makeCandidate(primary, altNames, net, extra)), score);
    }

    void graphemeLengths()
    {
        // "é" written with a combining accent counts as one character: the query
        // "cafe" then equals the compact form exactly.
        const PreparedQuery q = prepareQuery(QStringLiteral("cafe"));
        // Counting code points would make the name five long and miss the equal tier, which is
        // worth 320.
        QCOMPARE(ChannelSearchMatcher::directScore(q, QStringLiteral("Cafe\u0301"), {}, std::nullopt, {}), 320);
        // An emoji made of several code points is a word break, not letters.
        QCOMPARE(ChannelSearchMatcher::normalizeWords(QStringLiteral("A👨‍👩‍👧B")), QStringLiteral("a b"));
        // Bigrams of a cluster of several code points stay whole.
        QCOMPARE(makeBigrams(QStringLiteral("e\u0301x")).size(), 1);
    }
};

NIMB_TEST_GUILESS_MAIN(TestChannelSearchMatcher)
#include "tst_channel_search_matcher.moc"
