/*
 * Checks a subtitle parser from whole texts down to single timestamps, single lines and the lookup
 * of the cue for a playback time. Most tests are table driven: a data slot adds rows, and the slot
 * it is named after runs once per row and fetches the columns by name. Parsed cues are flattened
 * to short strings before comparison, so a row can state number, times and text in one literal.
 * Fixture files are used where the raw bytes matter.
 */
#include "NimbTestMain.h"
#include "TVSubtitleParser.h"

#include <QFile>

namespace {

// A cue as "id start-end text", the text's line feeds shown as "/".
QString describe(const TVSubtitleCue &cue)
{
    // The text is substituted last, so a percent marker inside it can't be taken for a
    // placeholder. Default number formatting drops trailing zeros, which is why 2.500 is expected
    // as 2.5 and 1.000 as 1.
    return QString("%1 %2-%3 %4")
        .arg(cue.id)
        .arg(cue.startTime)
        .arg(cue.endTime)
        .arg(QString(cue.text).replace('\n', '/'));
}

QStringList describeAll(const QList<TVSubtitleCue> &cues)
{
    QStringList lines;
    for (const TVSubtitleCue &cue : cues)
        lines << describe(cue);
    return lines;
}

QString readFixture(const QString &name)
{
    // Opened without text mode, so carriage returns reach the parser unchanged on platforms that
    // would otherwise translate them.
    QFile file(NimbTestEnvironment::testData("fixtures/" + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// Builds a cue for the lookup rows without going through the parser, so those rows don't depend on
// parsing.
TVSubtitleCue cue(qint64 id, double start, double end)
{
    return TVSubtitleCue { id, start, end, QString("cue %1").arg(id) };
}

} // namespace

// Qt Test finds the tests as private slots, so a new one must be declared there. The _data suffix
// ties a table to its test.
class TestSubtitleParser : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void lineEndingsAndByteOrderMark();
    void parseTimestamp_data();
    void parseTimestamp();
    void cleanCueLine_data();
    void cleanCueLine();
    void activeCue_data();
    void activeCue();
};

void TestSubtitleParser::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("SRT with counters")
        << "1\n00:00:01,000 --> 00:00:02,500\nHello\nworld\n\n2\n00:00:03,000 --> 00:00:04,000\nAgain\n"
        << QStringList { "1 1-2.5 Hello/world", "2 3-4 Again" };
    // Numbers come from counting cues: the identifier "cue-2" shows up neither as id nor as text.
    // Settings after the end time are ignored, whether a space or a tab precedes them.
    QTest::newRow("WebVTT header, note, style and cue settings")
        << "WEBVTT Kind: captions\n\nNOTE this is\na note\n\nSTYLE\n::cue { color: red }\n\n"
           "00:01.000 --> 00:02.000 align:start position:10%\n<v Speaker>Line</v>\n\n"
           "cue-2\n00:00:03.000 --> 00:00:04.500\tline:0\nNext\n"
        << QStringList { "1 1-2 Line", "2 3-4.5 Next" };
    // 01:02:03,250 is 3600 + 120 + 3.25 = 3723.25. The last cue has no line feed after it, so the
    // end of the text must close a cue too.
    QTest::newRow("hours with comma, minutes with dot") << "01:02:03,250 --> 01:02:04,000\nA\n\n02:03.5 --> 02:04\nB"
                                                        << QStringList { "1 3723.25-3724 A", "2 123.5-124 B" };
    // 1e1 and inf are here because a plain text-to-double conversion would accept them. Four cues
    // are dropped, yet the kept one is still number 1.
    QTest::newRow("unreadable timestamps drop their cue")
        << "00:00:00:01.000 --> 00:00:02.000\nFour parts\n\n00:aa:01.000 --> 00:00:02.000\nLetters\n\n"
           "00:01.000 --> 00:1e1\nExponent\n\n00:01.000 --> inf:00\nInfinite\n\n00:05.000 --> 00:06.000\nKept"
        << QStringList { "1 5-6 Kept" };
    QTest::newRow("empty or reversed cue does not use a number")
        << "00:01.000 --> 00:01.000\nSame\n\n00:03.000 --> 00:02.000\nReversed\n\n00:04.000 --> 00:05.000\nGood"
        << QStringList { "1 4-5 Good" };
    QTest::newRow("cue of tags only is dropped")
        << "00:01.000 --> 00:02.000\n<c.yellow></c>\n<b> </b>\n\n00:03.000 --> 00:04.000\nText"
        << QStringList { "1 3-4 Text" };
    QTest::newRow("cue without text is dropped")
        << "00:01.000 --> 00:02.000\n\n00:03.000 --> 00:04.000\nText" << QStringList { "1 3-4 Text" };
    QTest::newRow("tags and entities")
        << "00:01.000 --> 00:02.000\n<b>Bold</b> &amp; <i>it&#39;s</i> &lt;fine&gt; &quot;q&quot;&nbsp;end &copy;"
        << QStringList { "1 1-2 Bold & it's <fine> \"q\" end &copy;" };
    // Only neighbouring duplicates collapse, so the last "Same" survives because "Other" stands
    // between.
    QTest::newRow("repeated lines inside a cue")
        << "00:01.000 --> 00:02.000\nSame\nSame\nOther\nSame" << QStringList { "1 1-2 Same/Other/Same" };
    // The gap of 0.2 s is small enough to join equal texts, and the first cue's end moves from 2
    // to 3. The joined cue has already used number 2, so the next is 3, unlike dropped cues, which
    // use none.
    QTest::newRow("rolling caption merged, ids skip the merged number")
        << "00:01.000 --> 00:02.000\nRoll\n\n00:02.200 --> 00:03.000\nRoll\n\n00:04.000 --> 00:05.000\nNext"
        << QStringList { "1 1-3 Roll", "3 4-5 Next" };
    QTest::newRow("overlapping repeat keeps the later end")
        << "00:01.000 --> 00:04.000\nRoll\n\n00:02.000 --> 00:03.000\nRoll" << QStringList { "1 1-4 Roll" };
    // The limit is exclusive: 2.25 - 2 is exactly 0.25, and the cues stay apart. These values are
    // exact in binary, so rounding can't blur the boundary.
    QTest::newRow("quarter second gap keeps two cues")
        << "00:01.000 --> 00:02.000\nRoll\n\n00:02.250 --> 00:03.000\nRoll"
        << QStringList { "1 1-2 Roll", "2 2.25-3 Roll" };
    // Only a blank line ends a cue, so the second timing line becomes part of the first cue's
    // text.
    QTest::newRow("timing line without a blank line before it is text")
        << "00:01.000 --> 00:02.000\nFirst\n00:03.000 --> 00:04.000\nSecond"
        << QStringList { "1 1-2 First/00:03.000 --> 00:04.000/Second" };
    QTest::newRow("stray text and garbage") << "hello\n-->\n--> 00:01.000\n\x01\x02" << QStringList {};
    QTest::newRow("empty") << "" << QStringList {};
}

void TestSubtitleParser::parse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(describeAll(TVSubtitleParser::parse(text)), expected);
}

void TestSubtitleParser::lineEndingsAndByteOrderMark()
{
    const QList<TVSubtitleCue> plain = TVSubtitleParser::parse(readFixture("subtitles_lf.srt"));
    // The parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(describeAll(plain),
        (QStringList { QString::fromUtf8("1 1-3.5 Merhaba & hoş geldiniz"),
            QString::fromUtf8("2 4-6 İkinci satır/ikinci satırın devamı"), "3 7.25-9 Son" }));
    // The same cues are expected from the other fixture, and the list they are compared with has
    // just been checked against literals.
    QCOMPARE(TVSubtitleParser::parse(readFixture("subtitles_crlf_bom.srt")), plain);
}

void TestSubtitleParser::parseTimestamp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected"); // -1 for unreadable

    QTest::newRow("hours, comma") << "01:02:03,500" << 3723.5;
    QTest::newRow("minutes, dot") << "02:03.250" << 123.25;
    QTest::newRow("no fraction") << "00:00:07" << 7.0;
    // 75 * 60 + 61 = 4561: minutes and seconds are not limited to 59.
    QTest::newRow("out-of-range parts taken as they are") << "00:75:61" << 4561.0;
    QTest::newRow("empty pieces dropped") << "::01::02" << 62.0;
    QTest::newRow("single piece") << "12.5" << -1.0;
    QTest::newRow("four pieces") << "1:2:3:4" << -1.0;
    QTest::newRow("letters") << "00:0a:01" << -1.0;
    // The sign must be refused explicitly, since -00 converts to zero and would otherwise give 1.
    QTest::newRow("sign") << "-00:01" << -1.0;
    QTest::newRow("two fraction marks") << "00:01,5.0" << -1.0;
    QTest::newRow("nan") << "nan:00" << -1.0;
    // All characters are digits, but 400 nines exceed the range of a double, so a check of the
    // characters alone would not catch this.
    QTest::newRow("overflowing digits") << "00:" + QString(400, '9') << -1.0;
    QTest::newRow("empty") << "" << -1.0;
}

void TestSubtitleParser::parseTimestamp()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // -1 can stand for no result because signed input is refused, so no readable timestamp is
    // negative.
    QCOMPARE(TVSubtitleParser::parseTimestamp(text).value_or(-1.0), expected);
}

void TestSubtitleParser::cleanCueLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("inline timestamp and class span") << "<00:00:01.500><c.red>word</c> next"
                                                     << "word next";
    QTest::newRow("escaped entity decodes once") << "&amp;lt;"
                                                 << "<";
    // Tags have to be removed before entities are decoded, or the decoded <b> would be stripped as
    // well.
    QTest::newRow("escaped tag stays visible") << "&lt;b&gt;bold&lt;/b&gt;"
                                               << "<b>bold</b>";
    // The spaces on both sides of the removed part remain, hence two in the result.
    QTest::newRow("text between angle brackets counts as a tag") << "a < b and c > d"
                                                                 << "a  d";
    QTest::newRow("empty brackets are not a tag") << "<>x"
                                                  << "<>x";
    QTest::newRow("unclosed bracket kept") << "x <y"
                                           << "x <y";
    // Trimming has to follow decoding, because only then are the entities whitespace.
    QTest::newRow("nbsp at the ends trimmed") << "&nbsp;text&nbsp;"
                                              << "text";
}

void TestSubtitleParser::cleanCueLine()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(TVSubtitleParser::cleanCueLine(line), expected);
}

void TestSubtitleParser::activeCue_data()
{
    QTest::addColumn<QList<TVSubtitleCue>>("cues");
    QTest::addColumn<double>("time");
    QTest::addColumn<qint64>("expectedID"); // 0 for none

    const QList<TVSubtitleCue> spaced { cue(1, 1, 2), cue(2, 3, 4), cue(3, 5, 6) };
    QTest::newRow("before the first") << spaced << 0.5 << qint64(0);
    QTest::newRow("at a start") << spaced << 3.0 << qint64(2);
    // The end time is inclusive: a cue ending at 4 is still found at 4.
    QTest::newRow("at an end") << spaced << 4.0 << qint64(2);
    QTest::newRow("inside") << spaced << 5.5 << qint64(3);
    QTest::newRow("in a gap") << spaced << 2.5 << qint64(0);
    QTest::newRow("after the last") << spaced << 7.0 << qint64(0);
    QTest::newRow("empty list") << QList<TVSubtitleCue> {} << 1.0 << qint64(0);

    // At 5.0 all three cues have started. Going back from the latest, cues 3 and 2 have ended, and
    // cue 1 is the third one looked at.
    QTest::newRow("long cue behind two short ones")
        << QList<TVSubtitleCue> { cue(1, 0, 10), cue(2, 1, 2), cue(3, 3, 4) } << 5.0 << qint64(1);
    // One more short cue makes cue 1 the fourth back, beyond the reach of the lookup, so nothing
    // is found although it runs until 10.
    QTest::newRow("long cue behind three short ones is lost")
        << QList<TVSubtitleCue> { cue(1, 0, 10), cue(2, 1, 2), cue(3, 3, 4), cue(4, 4.5, 4.8) } << 5.0 << qint64(0);
    // Both cues cover 5.0, and the one that started later wins.
    QTest::newRow("latest of overlapping cues first")
        << QList<TVSubtitleCue> { cue(1, 0, 10), cue(2, 4, 6) } << 5.0 << qint64(2);
}

void TestSubtitleParser::activeCue()
{
    QFETCH(QList<TVSubtitleCue>, cues);
    QFETCH(double, time);
    QFETCH(qint64, expectedID);
    const std::optional<TVSubtitleCue> found = TVSubtitleParser::activeCue(cues, time);
    QCOMPARE(found ? found->id : 0, expectedID);
}

NIMB_TEST_GUILESS_MAIN(TestSubtitleParser)
#include "tst_subtitle_parser.moc"
