/*
 * Checks how text from elsewhere is cleaned and kept within a length. Cleaning drops control,
 * bidirectional and zero-width characters, turns tabs and line breaks into spaces, and trims the
 * ends only when the text held something to clean. Names over the limit are shortened, while
 * addresses over it are left out whole. Both report this through a counter owned by the caller,
 * which the name test carries from one call to the next and the address test starts anew for each
 * row.
 */
#include "NimbOutsideText.h"
#include "NimbTestMain.h"

class TestOutsideText : public QObject
{
    Q_OBJECT
private slots:
    void cleaned_data();
    void cleaned();
    void cut_data();
    void cut();
    void cleanedNameCountsWhatItCuts();
    void cleanedAddress_data();
    void cleanedAddress();
};

void TestOutsideText::cleaned_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "News 24" << "News 24";
    QTest::newRow("cleaned text is trimmed") << "  News 24 \t" << "News 24";
    QTest::newRow("text the rule leaves alone is untouched, spaces and all") << "  News 24 " << "  News 24 ";
    QTest::newRow("tab and line breaks become spaces") << "News\t24\nHD\r\x0B\x0C" << "News 24 HD";
    QTest::newRow("NEL and the Unicode line and paragraph separators")
        << QStringLiteral("News\u008524\u2028HD\u2029Plus") << "News 24 HD Plus";
    // The literals are split because a hex escape takes as many hex digits as follow: \x01B would
    // be one character, not U+0001 and B.
    QTest::newRow("C0 controls and DEL dropped") << QString::fromLatin1("A\x01" "B\x1F" "C\x7F" "D\x1B") << "ABCD";
    // The explicit length 5 counts the NUL and four letters; without it the view would end at the
    // NUL.
    QTest::newRow("NUL dropped") << QStringView(u"\0News", 5).toString() << "News";
    QTest::newRow("C1 controls dropped") << QStringLiteral("A\u0080B\u009FC") << "ABC";
    QTest::newRow("bidi override cannot reverse the rest")
        << QStringLiteral("\u202EVT 1 sweN\u202C") << "VT 1 sweN";
    QTest::newRow("every embedding, override and isolate")
        << QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069j") << "abcdefghij";
    QTest::newRow("zero-width characters") << QStringLiteral("N\u200Be\u200Cw\u200Ds\u2060!\uFEFF") << "News!";
    QTest::newRow("only controls") << QString::fromLatin1("\x01\x02\x03") << "";
    // These sit just outside the dropped ranges: U+200A and U+200E around the zero-width
    // characters, U+206A after the isolates.
    QTest::newRow("marks beside the dropped range are kept")
        << QStringLiteral("x\u200A\u200E\u200F\u2010\u206Ax") << QStringLiteral("x\u200A\u200E\u200F\u2010\u206Ax");
    QTest::newRow("other scripts and emoji kept")
        << QStringLiteral("Κανάλι 1 \U0001F4FA ТВ") << QStringLiteral("Κανάλι 1 \U0001F4FA ТВ");
    QTest::newRow("replacement characters kept") << QStringLiteral("Caf\uFFFD") << QStringLiteral("Caf\uFFFD");
}

void TestOutsideText::cleaned()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(NimbOutsideText::cleaned(text), expected);
    // Text the rule leaves alone comes back as it was.
    if (!NimbOutsideText::needsCleaning(text))
        QCOMPARE(expected, text);
}

void TestOutsideText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("maxLength");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("wasCut");

    QTest::newRow("shorter") << "abc" << qsizetype(5) << "abc" << false;
    QTest::newRow("exactly") << "abcde" << qsizetype(5) << "abcde" << false;
    QTest::newRow("longer") << "abcdefg" << qsizetype(5) << "abcde" << true;
    // The first five characters are "abc" and two spaces, so the result ends up shorter than the
    // limit.
    QTest::newRow("the end trimmed after the cut") << "abc  defg" << qsizetype(5) << "abc" << true;
    // The emoji takes two UTF-16 units, at indexes 2 and 3. A limit of 3 falls between them, so
    // the cut moves back to 2.
    QTest::newRow("a surrogate pair is never split")
        << QStringLiteral("ab\U0001F4FAc") << qsizetype(3) << "ab" << true;
    QTest::newRow("a pair that fits whole")
        << QStringLiteral("ab\U0001F4FAc") << qsizetype(4) << QStringLiteral("ab\U0001F4FA") << true;
}

void TestOutsideText::cut()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, maxLength);
    QFETCH(QString, expected);
    QFETCH(bool, wasCut);
    // The call shortens its argument in place, so text must be compared after it.
    QCOMPARE(NimbOutsideText::cut(text, maxLength), wasCut);
    QCOMPARE(text, expected);
}

void TestOutsideText::cleanedNameCountsWhatItCuts()
{
    // One counter runs through the whole test, so the counts expected below are totals: 0, 1, 2,
    // 3. Removing one of the calls that cut shifts the totals after it.
    qsizetype cuts = 0;
    QCOMPARE(NimbOutsideText::cleanedName(QStringLiteral(" News\u202E "), &cuts), QStringLiteral("News"));
    QCOMPARE(NimbOutsideText::cleanedName(QStringLiteral(" News "), &cuts), QStringLiteral(" News "));
    QCOMPARE(cuts, 0);

    const QString longName = QString(NimbOutsideText::maxNameLength + 1, u'n');
    QCOMPARE(NimbOutsideText::cleanedName(longName, &cuts).size(), NimbOutsideText::maxNameLength);
    QCOMPARE(cuts, 1);

    // Far longer than the cap: the start is cleaned and kept, the rest never copied.
    const QString huge = QString::fromLatin1("\x01") + QString(4 * 1024 * 1024, u'x');
    const QString kept = NimbOutsideText::cleanedName(huge, &cuts);
    // The leading control character takes no room: the result holds the full limit of x
    // characters.
    QCOMPARE(kept, QString(NimbOutsideText::maxNameLength, u'x'));
    QCOMPARE(cuts, 2);
    // Control characters filling the start of a long text still count as a cut.
    const QString controls = QString(3 * NimbOutsideText::maxNameLength, QChar(0x01)) + QString(4000, u'x');
    (void)NimbOutsideText::cleanedName(controls, &cuts);
    QCOMPARE(cuts, 3);
}

void TestOutsideText::cleanedAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::addColumn<int>("cuts");

    const qsizetype limit = NimbOutsideText::maxAddressLength;
    // The scheme and host take 9 characters, so with this path the address is exactly at the
    // limit.
    const QString path(limit - 9, u'p');
    QTest::newRow("plain") << "http://s/a.ts" << std::optional<QString>("http://s/a.ts") << 0;
    QTest::newRow("controls, bidi and zero-width characters dropped")
        << QStringLiteral(" http://s/\u202Ea\u0000\u200B.ts\n") << std::optional<QString>("http://s/a.ts") << 0;
    // Nothing is left after cleaning, so there is no address, yet the counter stays at 0: it marks
    // addresses over the limit, not empty ones.
    QTest::newRow("empty") << QStringLiteral("\u0001 ") << std::optional<QString>() << 0;
    QTest::newRow("at the limit") << "http://s/" + path << std::optional<QString>("http://s/" + path) << 0;
    QTest::newRow("one past the limit: left out, never cut") << "http://s/" + path + "x" << std::optional<QString>()
                                                             << 1;
    QTest::newRow("far past the limit") << "http://s/" + QString(100 * limit, u'p') << std::optional<QString>() << 1;
    // The raw text is twice the limit, but the zero-width characters do not count and the limit
    // applies to what remains.
    QTest::newRow("within the limit once cleaned")
        << "http://s/" + path + QString(limit, QChar(0x200B)) << std::optional<QString>("http://s/" + path) << 0;
}

void TestOutsideText::cleanedAddress()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, expected);
    QFETCH(int, cuts);
    qsizetype counted = 0;
    QCOMPARE(NimbOutsideText::cleanedAddress(text, &counted), expected);
    QCOMPARE(counted, qsizetype(cuts));
}

NIMB_TEST_GUILESS_MAIN(TestOutsideText)
#include "tst_outside_text.moc"
