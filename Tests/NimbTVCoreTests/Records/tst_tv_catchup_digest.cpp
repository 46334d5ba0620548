/*
 * Checks what CatchUpDigestGenerator::generate builds from a title, chapters, subtitle cues and an
 * optional position: time-stamped chapter lines, a word count and a short list of sentences. Small
 * builders turn plain texts or sentence numbers into cues, so a table row can state input and
 * expected output in the same terms. Rows reach generate through QFETCH, and the table-driven
 * tests then compare one field of the digest. The sentence list has two sources: sentences of
 * acceptable length found between stops, or snippets of neighbouring cues when no sentence
 * qualifies. The tests share no state.
 */
#include "NimbTestMain.h"
#include "TVCatchUpDigest.h"

#include <cmath>

namespace {

TVSubtitleCue cue(qint64 id, double start, const QString &text)
{
    return TVSubtitleCue{id, start, start + 2, text};
}

// Cues starting at 0, 5, 10, ... each holding one of the texts.
QList<TVSubtitleCue> cuesOf(const QStringList &texts)
{
    QList<TVSubtitleCue> cues;
    // Ids and start times rise together, so the third text gets id 2 and starts at 10 s. An empty
    // list of texts gives no cues.
    for (qsizetype i = 0; i < texts.size(); ++i)
        cues.append(cue(i, 5.0 * double(i), texts.at(i)));
    return cues;
}

QString sentence(int i)
{
    // Zero padding keeps the length at 42 characters for one- and two-digit numbers, inside the
    // accepted range of 28 to 220, and the text holds no stop that would split it.
    return QStringLiteral("Sentence number %1 is long enough to count").arg(i, 2, 10, QLatin1Char('0'));
}

// The sentences joined as subtitle text, one cue each, with their full stops.
QList<TVSubtitleCue> sentenceCues(const QList<int> &numbers)
{
    QStringList texts;
    for (int n : numbers)
        texts.append(sentence(n) + QLatin1Char('.'));
    return cuesOf(texts);
}

QStringList sentences(const QList<int> &numbers)
{
    // The expected form lacks the full stop that sentenceCues adds, because the digest drops the
    // separator that ends a sentence.
    QStringList out;
    for (int n : numbers)
        out.append(sentence(n));
    return out;
}

} // namespace

class TestTVCatchUpDigest : public QObject
{
    Q_OBJECT
private slots:
    void chapterPoints_data();
    void chapterPoints();
    void chapterPointsTakeFirstEight();
    void cueSelection_data();
    void cueSelection();
    void wordCount_data();
    void wordCount();
    void keySentences_data();
    void keySentences();
    void fallbackSnippets_data();
    void fallbackSnippets();
    void emptyInputs();
};

void TestTVCatchUpDigest::chapterPoints_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("expected");

    QTest::newRow("start") << 0.0 << "[00:00] Title";
    QTest::newRow("59.9 s truncates") << 59.9 << "[00:59] Title";
    QTest::newRow("one hour") << 3600.0 << "[60:00] Title";
    // Minutes are total minutes: 4530 / 60 gives 75 with 30 s left, and no hour field appears.
    QTest::newRow("minutes not wrapped") << 4530.0 << "[75:30] Title";
    QTest::newRow("not a number") << std::nan("") << "[00:00] Title";
    // The expected minutes times 60 are 9e18 seconds, just below the 64-bit limit of about
    // 9.22e18. A huge start therefore has to be capped before it is converted to an integer, where
    // an out-of-range double would be undefined behaviour.
    QTest::newRow("beyond 64 bits") << 1e30 << "[150000000000000000:00] Title";
}

void TestTVCatchUpDigest::chapterPoints()
{
    QFETCH(double, start);
    QFETCH(QString, expected);
    TVChapter chapter{QUuid::createUuid(), QStringLiteral("Title"), start, start};
    const auto digest = CatchUpDigestGenerator::generate(QStringLiteral("P"), {chapter}, {}, 10);
    QCOMPARE(digest.chapterPoints, QStringList{expected});
}

void TestTVCatchUpDigest::chapterPointsTakeFirstEight()
{
    QList<TVChapter> chapters;
    for (int i = 0; i < 12; ++i)
        chapters.append(TVChapter::make(QStringLiteral("Chapter %1").arg(i), 600.0 * i, 600.0 * (i + 1)));
    // The position (before every chapter but the first) does not filter chapters.
    const auto digest = CatchUpDigestGenerator::generate(QStringLiteral("P"), chapters, {}, 30);
    QCOMPARE(digest.chapterPoints.size(), 8);
    QCOMPARE(digest.chapterPoints.first(), QStringLiteral("[00:00] Chapter 0"));
    // Chapter 7 starts at 4200 s, which is 70:00. Checking both ends shows that the list is cut at
    // the back and keeps its order.
    QCOMPARE(digest.chapterPoints.last(), QStringLiteral("[70:00] Chapter 7"));
}

void TestTVCatchUpDigest::cueSelection_data()
{
    QTest::addColumn<double>("upTo"); // NaN = no position (live)
    QTest::addColumn<qint64>("words");

    // Cues at 0, 10, 15.5, 16 and 30 s with 1, 2, 4, 8 and 16 words: the word
    // count names the cues that were used.
    QTest::newRow("live: all cues") << std::nan("") << qint64(31);
    // A position of 15 s or less counts as no position. Were it honoured, 10 s would give 1 + 2 =
    // 3 words instead of 31.
    QTest::newRow("10 s: too early, all") << 10.0 << qint64(31);
    QTest::newRow("15 s: too early, all") << 15.0 << qint64(31);
    // The cue starting exactly at the position is included: 1 + 2 + 4 = 7.
    QTest::newRow("15.5 s: up to the third") << 15.5 << qint64(7);
    QTest::newRow("20 s") << 20.0 << qint64(15);
    QTest::newRow("after every cue") << 100.0 << qint64(31);
}

void TestTVCatchUpDigest::cueSelection()
{
    QFETCH(double, upTo);
    QFETCH(qint64, words);
    const QList<TVSubtitleCue> cues = {
        cue(1, 0, "a"),
        cue(2, 10, "b b"),
        cue(3, 15.5, "c c c c"),
        cue(4, 16, "d d d d d d d d"),
        cue(5, 30, "e e e e e e e e e e e e e e e e"),
    };
    // A double column cannot hold an absent value, so NaN carries it through the table and becomes
    // nullopt here.
    const std::optional<double> position = std::isnan(upTo) ? std::nullopt : std::optional<double>(upTo);
    QCOMPARE(CatchUpDigestGenerator::generate(QStringLiteral("P"), {}, cues, position).totalWordCount, words);

    // No cue at or before the position: all cues are used.
    const QList<TVSubtitleCue> late = {cue(1, 200, "x y"), cue(2, 300, "z")};
    QCOMPARE(CatchUpDigestGenerator::generate(QStringLiteral("P"), {}, late, 100).totalWordCount, qint64(3));
}

void TestTVCatchUpDigest::wordCount_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<qint64>("words");

    QTest::newRow("single blanks") << QStringList{"one two three"} << qint64(3);
    QTest::newRow("tabs, line breaks and runs of blanks") << QStringList{"a\tb\n\nc   d \r\n e"} << qint64(5);
    // Cues need a separator when joined. Without one, "one" and "start" would merge and the count
    // would be 5.
    QTest::newRow("joined across cues") << QStringList{"end of one", "start of two"} << qint64(6);
    QTest::newRow("blank cues") << QStringList{"   ", "", "\n"} << qint64(0);
    QTest::newRow("no-break space separates") << QStringList{QStringLiteral("a\u00A0b")} << qint64(2);
    QTest::newRow("punctuation is part of a word") << QStringList{"Hi! ... ok?"} << qint64(3);
}

void TestTVCatchUpDigest::wordCount()
{
    QFETCH(QStringList, texts);
    QFETCH(qint64, words);
    QCOMPARE(CatchUpDigestGenerator::generate(QStringLiteral("P"), {}, cuesOf(texts), std::nullopt).totalWordCount, words);
}

void TestTVCatchUpDigest::keySentences_data()
{
    QTest::addColumn<QList<TVSubtitleCue>>("cues");
    QTest::addColumn<QStringList>("expected");

    // The expected picks fit a step of the sentence count divided by five, rounded down and at
    // least 1, with five picks at most: 12 / 5 gives 2, 15 / 5 gives 3, and 7 / 5 gives 1, which
    // leaves the last two sentences out.
    QTest::newRow("twelve: every second one") << sentenceCues({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
                                              << sentences({0, 2, 4, 6, 8});
    QTest::newRow("five: all") << sentenceCues({0, 1, 2, 3, 4}) << sentences({0, 1, 2, 3, 4});
    QTest::newRow("seven: first five") << sentenceCues({0, 1, 2, 3, 4, 5, 6}) << sentences({0, 1, 2, 3, 4});
    QTest::newRow("fifteen: every third") << sentenceCues({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
                                          << sentences({0, 3, 6, 9, 12});
    QTest::newRow("duplicate dropped") << sentenceCues({1, 2, 1, 3}) << sentences({1, 2, 3});

    const QString base = QStringLiteral("abcdefghij");
    const QString len27 = (base + base + base).left(27);
    const QString len28 = (base + base + base).left(28);
    QTest::newRow("length bounds 27 / 28")
        << cuesOf({len27 + '.', len28 + '!'}) << QStringList{len28};
    QTest::newRow("length bounds 220 / 221")
        << cuesOf({QString(220, 'x') + '?', QString(221, 'y') + '.'}) << QStringList{QString(220, 'x')};
    // Lengths count characters as seen: 111 accented letters of two code units each.
    const QString accented = QString(QStringLiteral("e\u0301")).repeated(111);
    // Counted in UTF-16 units this would be 222 and over the limit of 220; counted as seen it is
    // 111 and accepted.
    QTest::newRow("decomposed accents count once") << cuesOf({accented + '.'}) << QStringList{accented};
    const QString shortAccented = QString(QStringLiteral("e\u0301")).repeated(20);
    // The 40 code units would pass the minimum of 28, the 20 visible letters do not. The valid
    // second sentence keeps the snippet fallback from running.
    QTest::newRow("20 accented letters are too short") << cuesOf({shortAccented + '.', sentence(1) + '.'})
                                                       << QStringList{sentence(1)};
    // Every separator ends a sentence, also a decimal point; blanks are trimmed.
    QTest::newRow("decimal point splits")
        << cuesOf({"The team scored 3.5 goals on average over the whole long season."})
        << QStringList{"5 goals on average over the whole long season"};
    QTest::newRow("line feed becomes blank")
        << cuesOf({"This sentence was broken\nacross two subtitle lines!"})
        << QStringList{"This sentence was broken across two subtitle lines"};
    QTest::newRow("sentence across cues") << cuesOf({"This sentence starts in one cue", "and ends in the next."})
                                          << QStringList{"This sentence starts in one cue and ends in the next"};
}

void TestTVCatchUpDigest::keySentences()
{
    QFETCH(QList<TVSubtitleCue>, cues);
    QFETCH(QStringList, expected);
    QCOMPARE(CatchUpDigestGenerator::generate(QStringLiteral("P"), {}, cues, std::nullopt).keySentences, expected);
}

void TestTVCatchUpDigest::fallbackSnippets_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("expected");

    // Ten cues of 25 characters: one 259-character piece, too long for a sentence.
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(QStringLiteral("cue %1 without any stop xx").arg(i).left(25));
    // Three cues of 25 characters and two blanks make 77, well under the snippet limit of 180, so
    // nothing is cut in this row.
    auto three = [&](int start) { return ten.mid(start, 3).join(' '); };
    // At most four snippets are taken. The starts fit a step of the cue count divided by four,
    // rounded down and at least 1: ten cues give 2, while four cues or fewer advance by one.
    // Neighbouring snippets may share cues.
    QTest::newRow("ten cues: starts 0, 2, 4, 6") << ten << QStringList{three(0), three(2), three(4), three(6)};

    // 27 characters in all: too short for a sentence. Each start takes up to three
    // cues; a snippet needs at least 16 characters ("e" alone has one).
    QTest::newRow("three cues, 16-character minimum")
        << QStringList{"alpha beta", "gamma delta xy", "e"}
        << QStringList{"alpha beta gamma delta xy e", "gamma delta xy e"};
    QTest::newRow("short snippets dropped") << QStringList{"hi", "there"} << QStringList{};
    // Only short pieces between the stops, so the fallback runs; identical snippets stay.
    const QString bits = QStringLiteral("Short. Bits. Here. Ok.");
    QTest::newRow("duplicates kept")
        << QStringList{bits, bits, bits, bits}
        << QStringList{QStringList{bits, bits, bits}.join(' '), QStringList{bits, bits, bits}.join(' '),
                       QStringList{bits, bits}.join(' '), bits};
    // 300 characters exceed the sentence limit of 220, so the fallback runs and cuts without
    // adding an ellipsis.
    QTest::newRow("long snippet cut to 180") << QStringList{QString(300, 'w')} << QStringList{QString(180, 'w')};
    QTest::newRow("line feeds inside cues") << QStringList{"\nline one\nline two\n"}
                                            << QStringList{"line one line two"};
}

void TestTVCatchUpDigest::fallbackSnippets()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, expected);
    // Snippets arrive in keySentences too; the digest does not tell a caller which of the two
    // sources filled the list.
    const auto digest = CatchUpDigestGenerator::generate(QStringLiteral("P"), {}, cuesOf(texts), std::nullopt);
    QCOMPARE(digest.keySentences, expected);
}

void TestTVCatchUpDigest::emptyInputs()
{
    const auto none = CatchUpDigestGenerator::generate(QStringLiteral("Haberler"), {}, {}, 120);
    // The outer parentheses are needed because the preprocessor would otherwise split the braced
    // initialiser at its commas into extra macro arguments.
    QCOMPARE(none, (BroadcastCatchUpDigest{QStringLiteral("Haberler"), {}, {}, 0}));

    const TVChapter chapter = TVChapter::make(QStringLiteral("Açılış"), 75, 90);
    const auto chaptersOnly = CatchUpDigestGenerator::generate(QStringLiteral("Haberler"), {chapter}, {}, std::nullopt);
    QCOMPARE(chaptersOnly.chapterPoints, QStringList{QStringLiteral("[01:15] Açılış")});
    QVERIFY(chaptersOnly.keySentences.isEmpty());
    QCOMPARE(chaptersOnly.totalWordCount, qint64(0));
}

NIMB_TEST_GUILESS_MAIN(TestTVCatchUpDigest)
#include "tst_tv_catchup_digest.moc"
