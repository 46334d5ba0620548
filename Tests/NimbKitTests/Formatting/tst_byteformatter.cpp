/*
 * Pins the exact text and numbers that NimbByteFormatter returns for sizes, rates, durations,
 * savings and CSV fields. Each test is a pair: the _data slot fills a table of inputs and expected
 * results, and Qt Test then runs the matching slot once per row, fetching the columns by name. The
 * whole class runs under a decimal-comma locale, set before the first test and undone after the
 * last, so a formatter that followed the locale would fail on rows such as "1.5 KB". Column names
 * and types must agree between the two halves of a pair, since QFETCH looks them up at run time.
 */
#include "NimbByteFormatter.h"
#include "NimbTestMain.h"

#include <QLocale>

#include <clocale>
#include <cmath>
#include <limits>

class TestByteFormatter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void byteCounts_data();
    void byteCounts();
    void rates_data();
    void rates();
    void durations_data();
    void durations();
    void savings_data();
    void savings();
    void csvFields_data();
    void csvFields();

private:
    QLocale m_savedLocale;
    QByteArray m_savedCLocale;
};

// Every text must use a full stop even when the process runs in a locale with a
// decimal comma (Turkish, German), both for Qt's default locale and for C's.
void TestByteFormatter::initTestCase()
{
    m_savedLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // A null locale argument only queries. The result is copied into a QByteArray because the
    // returned C string may be overwritten by the setlocale calls below.
    m_savedCLocale = std::setlocale(LC_NUMERIC, nullptr);
    // Not every system has a comma locale installed; the Qt default alone still counts.
    for (const char *name : { "tr_TR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8" }) {
        // setlocale returns null and changes nothing when a locale is not installed, so the loop
        // stops at the first name that works.
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
}

void TestByteFormatter::cleanupTestCase()
{
    QLocale::setDefault(m_savedLocale);
    std::setlocale(LC_NUMERIC, m_savedCLocale.constData());
}

void TestByteFormatter::byteCounts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Zero and every negative count share one text, so callers never see a minus sign.
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("negative") << qint64(-5) << "0 B";
    // The lowest qint64 has no positive counterpart, so negating it would overflow; it must be
    // caught as negative first.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "0 B";
    QTest::newRow("512") << qint64(512) << "512 B";
    QTest::newRow("999") << qint64(999) << "999 B";
    // Units step by 1000, not 1024. KB and MB show one decimal, GB and TB two.
    QTest::newRow("1000") << qint64(1000) << "1.0 KB";
    QTest::newRow("1500") << qint64(1500) << "1.5 KB";
    // The unit is chosen before rounding.
    QTest::newRow("999999") << qint64(999999) << "1000.0 KB";
    QTest::newRow("1.5 MB") << qint64(1500000) << "1.5 MB";
    QTest::newRow("12.3 MB") << qint64(12345678) << "12.3 MB";
    QTest::newRow("just below GB") << qint64(999999999) << "1000.0 MB";
    QTest::newRow("1.23 GB") << qint64(1234567890) << "1.23 GB";
    QTest::newRow("4.70 GB") << qint64(4700000000) << "4.70 GB";
    // 999999999999 / 1e9 is 999.999999999, which still counts as GB and rounds to 1000.00 at two
    // decimals.
    QTest::newRow("just below TB") << qint64(999999999999) << "1000.00 GB";
    QTest::newRow("1 TB") << qint64(1000000000000) << "1.00 TB";
    QTest::newRow("1.25 TB") << qint64(1250000000000) << "1.25 TB";
    // TB is the largest unit, so the number simply grows: 3e15 / 1e12 = 3000.
    QTest::newRow("petabytes stay TB") << qint64(3000000000000000) << "3000.00 TB";
}

void TestByteFormatter::byteCounts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(NimbByteFormatter::format(bytes), text);
}

void TestByteFormatter::rates_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0 B/s";
    QTest::newRow("0.4 rounds down") << 0.4 << "0 B/s";
    QTest::newRow("0.5 rounds away from zero") << 0.5 << "1 B/s";
    // Rounding half to even would give 2 here, so this row tells the two rounding rules apart.
    QTest::newRow("2.5 rounds away from zero") << 2.5 << "3 B/s";
    QTest::newRow("negative") << -12.0 << "0 B/s";
    QTest::newRow("NaN") << std::nan("") << "0 B/s";
    // 999.6 is below 1000 and stays in bytes; rounding to a whole number afterwards gives 1000 B/s
    // rather than 1.0 KB/s.
    QTest::newRow("999.6 keeps bytes") << 999.6 << "1000 B/s";
    QTest::newRow("1000") << 1000.0 << "1.0 KB/s";
    QTest::newRow("1500") << 1500.0 << "1.5 KB/s";
    QTest::newRow("1 MB/s") << 1e6 << "1.0 MB/s";
    QTest::newRow("3.26 MB/s") << 3.26e6 << "3.3 MB/s";
    QTest::newRow("2.5 GB/s") << 2.5e9 << "2.50 GB/s";
}

void TestByteFormatter::rates()
{
    QFETCH(double, rate);
    QFETCH(QString, text);
    QCOMPARE(NimbByteFormatter::formatRate(rate), text);
}

void TestByteFormatter::durations_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "00:00";
    QTest::newRow("59.4") << 59.4 << "00:59";
    // Seconds are rounded before they are split: 59.5 becomes 60, which carries into the minutes
    // instead of showing 00:60.
    QTest::newRow("59.5 rounds up") << 59.5 << "01:00";
    QTest::newRow("3599") << 3599.0 << "59:59";
    QTest::newRow("3599.5 reaches an hour") << 3599.5 << "1:00:00";
    QTest::newRow("3600") << 3600.0 << "1:00:00";
    // 93789 = 26 * 3600 + 3 * 60 + 9. Hours are not folded into days, and they appear only from
    // 3600 seconds up.
    QTest::newRow("26:03:09") << 93789.0 << "26:03:09";
    QTest::newRow("90061") << 90061.0 << "25:01:01";
    QTest::newRow("negative") << -75.0 << "00:00";
    QTest::newRow("-0.4") << -0.4 << "00:00";
    QTest::newRow("NaN") << std::nan("") << "00:00";
    // 3000000000 hours is above the 32-bit int limit of 2147483647, so the hour count needs a
    // wider type.
    QTest::newRow("hours beyond int") << 3600.0 * 3000000000.0 << "3000000000:00:00";
}

void TestByteFormatter::durations()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(NimbByteFormatter::formatDuration(seconds), text);
}

void TestByteFormatter::savings_data()
{
    QTest::addColumn<qint64>("original");
    QTest::addColumn<qint64>("optimized");
    QTest::addColumn<double>("percent");
    // The result is the share saved: (200 - 50) / 200 * 100 = 75. A file that grew gives a
    // negative value, and an original of zero or less gives 0 instead of a division.
    QTest::newRow("75 percent") << qint64(200) << qint64(50) << 75.0;
    QTest::newRow("no original") << qint64(0) << qint64(10) << 0.0;
    QTest::newRow("negative original") << qint64(-100) << qint64(10) << 0.0;
    QTest::newRow("grew by half") << qint64(100) << qint64(150) << -50.0;
    QTest::newRow("unchanged") << qint64(4096) << qint64(4096) << 0.0;
    QTest::newRow("emptied") << qint64(3) << qint64(0) << 100.0;
    QTest::newRow("a third") << qint64(3) << qint64(2) << 100.0 / 3.0;
}

void TestByteFormatter::savings()
{
    QFETCH(qint64, original);
    QFETCH(qint64, optimized);
    QFETCH(double, percent);
    // QCOMPARE on doubles allows a tiny relative difference, which the row with 100.0 / 3.0 may
    // need.
    QCOMPARE(NimbByteFormatter::savingsPercent(original, optimized), percent);
}

void TestByteFormatter::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("empty") << "" << "\"\"";
    QTest::newRow("plain") << "TRT 1" << "\"TRT 1\"";
    // A spreadsheet may run a cell that starts with =, +, -, @, tab or carriage return as a
    // formula. A leading apostrophe inside the quotes makes it plain text.
    QTest::newRow("formula") << "=SUM(A1)" << "\"'=SUM(A1)\"";
    QTest::newRow("plus") << "+1" << "\"'+1\"";
    QTest::newRow("minus number") << "-5" << "\"'-5\"";
    QTest::newRow("at") << "@cmd" << "\"'@cmd\"";
    QTest::newRow("tab") << "\tx" << "\"'\tx\"";
    QTest::newRow("carriage return") << "\rx" << "\"'\rx\"";
    QTest::newRow("equals later is fine") << "a=b" << "\"a=b\"";
    QTest::newRow("leading space is not a prefix") << " =1" << "\" =1\"";
    QTest::newRow("quotes doubled") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
    QTest::newRow("only a quote") << "\"" << "\"\"\"\"";
    // Both rules apply at once: the apostrophe goes in front and each inner quote is doubled, so
    // ="x" becomes '=""x"" before the outer quotes are added.
    QTest::newRow("formula with quote") << "=\"x\"" << "\"'=\"\"x\"\"\"";
    QTest::newRow("comma and newline kept") << "a,b\nc" << "\"a,b\nc\"";
    QTest::newRow("non-latin") << "Çay ☕" << "\"Çay ☕\"";
}

void TestByteFormatter::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(NimbByteFormatter::csvSafeField(text), field);
}

NIMB_TEST_GUILESS_MAIN(TestByteFormatter)
#include "tst_byteformatter.moc"
