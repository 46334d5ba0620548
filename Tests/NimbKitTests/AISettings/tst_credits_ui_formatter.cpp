// How the credits views write amounts, sizes and caps, and read typed caps in
// the interface language's number format, refusing caps that read two ways.

#include "NimbCreditsUIFormatter.h"
#include "NimbTestMain.h"

#include <limits>

using NimbCreditsUIFormatter::editableNumberText;
using NimbCreditsUIFormatter::formatBytes;
using NimbCreditsUIFormatter::formatCredits;
using NimbCreditsUIFormatter::parseLimitInput;

// Qt Test runs each _data() slot first and then calls the slot of the same name once per row,
// where QFETCH reads the columns by name and type. A column renamed or retyped in one of the two
// must change in the other. The tables hold plain codes and numbers, and the test slots turn these
// into languages and optionals before calling the formatter.
class TestCreditsUIFormatter : public QObject
{
    Q_OBJECT
private slots:
    void credits_data();
    void credits();
    void dollarsKeepAFullStop();
    void bytes_data();
    void bytes();
    void typedCaps_data();
    void typedCaps();
    void editableText_data();
    void editableText();
};

void TestCreditsUIFormatter::credits_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    // Neither value is caught by a plain test for negative amounts, since NaN compares false with
    // everything, so both need rows of their own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("grouped, no fraction from 100") << 1234.4 << "en" << "1,234";
    QTest::newRow("Turkish grouping") << 1234.4 << "tr" << "1.234";
    QTest::newRow("one digit kept") << 5.5 << "en" << "5.5";
    QTest::newRow("Turkish decimal comma") << 5.5 << "tr" << "5,5";
    QTest::newRow("two digits") << 5.25 << "en" << "5.25";
    QTest::newRow("whole") << 5.0 << "en" << "5";
    QTest::newRow("near zero") << 0.004 << "en" << "0";
    // To two decimals 99.999 is 100.00, and its zeros are then dropped like those of any other
    // amount.
    QTest::newRow("rounds up to 100") << 99.999 << "en" << "100";
    QTest::newRow("negative") << -3.0 << "en" << "0";
    QTest::newRow("nan") << nan << "tr" << "0";
    QTest::newRow("infinity") << inf << "en" << "0";
    QTest::newRow("ten thousands") << 12500.0 << "tr" << "12.500";
    // 100.5 is exact in binary and so a true tie: the even neighbour is 100, while rounding half
    // up would give 101. The next row goes up to 102, which rules out simply cutting the fraction
    // off.
    QTest::newRow("tie to even above 100") << 100.5 << "en" << "100";
    QTest::newRow("tie to even, odd") << 101.5 << "en" << "102";
    QTest::newRow("German pack locale, tie to even") << 1234.5 << "de" << "1.234";
}

// The language code is dereferenced without a check, so a new row must use a code that
// fromRawValue knows.
void TestCreditsUIFormatter::credits()
{
    QFETCH(double, amount);
    QFETCH(QString, language);
    QFETCH(QString, text);
    QCOMPARE(formatCredits(amount, *NimbLanguage::fromRawValue(language)), text);
}

// Dollar amounts come in as whole millionths, so 12500000 is 12.5 dollars, written with two
// decimals. dollarsText takes no language, which keeps its mark a full stop, while creditsWithUnit
// follows the language and writes a comma in Turkish. A negative sum shows as zero.
void TestCreditsUIFormatter::dollarsKeepAFullStop()
{
    QCOMPARE(NimbCreditsUIFormatter::dollarsText(12500000), QStringLiteral("$12.50"));
    QCOMPARE(NimbCreditsUIFormatter::dollarsText(-5), QStringLiteral("$0.00"));
    QCOMPARE(NimbCreditsUIFormatter::creditsWithUnit(12.5, NimbLanguage::tr), QStringLiteral("12,5 kr"));
}

// Sizes are divided by powers of 1024 although the labels say MB and GB: 536870912 / 1048576 =
// 512. Below 1073741824 bytes the text is in whole MB, from there on in GB with one decimal.
void TestCreditsUIFormatter::bytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "";
    QTest::newRow("negative") << qint64(-1) << "";
    QTest::newRow("half a GiB") << qint64(536870912) << "512 MB";
    QTest::newRow("one GiB") << qint64(1073741824) << "1.0 GB";
    // The unit is chosen from the raw count before rounding. One byte under the limit is still MB,
    // and 1023.999 then rounds to 1024 rather than turning into 1.0 GB.
    QTest::newRow("one byte short") << qint64(1073741823) << "1024 MB";
    // 4500000000 / 1073741824 is about 4.19, hence 4.2 and not the decimal 4.5.
    QTest::newRow("4.5 GB") << qint64(4500000000) << "4.2 GB";
    QTest::newRow("500 MB") << qint64(500000000) << "477 MB";
}

void TestCreditsUIFormatter::bytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatBytes(bytes), text);
}

// A read has three outcomes: a cap, valid input that means no cap, and refused input. The last two
// both carry 0 in the value column, so only the valid column tells them apart.
void TestCreditsUIFormatter::typedCaps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value"); // 0: no value (no cap)
    QTest::newRow("blank") << "" << "en" << true << 0.0;
    QTest::newRow("spaces only") << "   \n" << "tr" << true << 0.0;
    QTest::newRow("en decimal point") << "12.5" << "en" << true << 12.5;
    // Two digits after the comma cannot be a thousands group, so the comma is taken as a decimal
    // mark even in English.
    QTest::newRow("en decimal comma") << "12,5" << "en" << true << 12.5;
    QTest::newRow("tr decimal comma") << "12,5" << "tr" << true << 12.5;
    QTest::newRow("tr decimal point") << "12.5" << "tr" << true << 12.5;
    QTest::newRow("en thousands comma") << "1,000" << "en" << true << 1000.0;
    QTest::newRow("tr thousands point") << "1.000" << "tr" << true << 1000.0;
    // Here the point is the English decimal mark, but the three digits after it also look like a
    // group. The text could mean 1 or 1000, so it is refused rather than guessed.
    QTest::newRow("en point before three digits") << "1.000" << "en" << false << 0.0;
    QTest::newRow("tr comma before three digits") << "1,000" << "tr" << false << 0.0;
    // No grouped number starts with a lone 0, so three digits after the point are no longer
    // ambiguous.
    QTest::newRow("en leading zero is a fraction") << "0.125" << "en" << true << 0.125;
    QTest::newRow("space grouping") << "1 000" << "en" << true << 1000.0;
    QTest::newRow("en full form") << "1,234.5" << "en" << true << 1234.5;
    QTest::newRow("tr full form") << "1.234,5" << "tr" << true << 1234.5;
    QTest::newRow("millions") << "1,000,000" << "en" << true << 1000000.0;
    // Every group after the first must have exactly three digits; the middle one here has two.
    QTest::newRow("bad grouping") << "1,00,000" << "en" << false << 0.0;
    QTest::newRow("two decimal points") << "1..5" << "en" << false << 0.0;
    QTest::newRow("mark twice after grouping") << "1,000.5.5" << "en" << false << 0.0;
    QTest::newRow("zero is no cap") << "0" << "en" << true << 0.0;
    // Minus zero equals zero, so it clears the cap instead of being refused as a negative number.
    QTest::newRow("negative zero is no cap") << "-0" << "en" << true << 0.0;
    QTest::newRow("negative") << "-3" << "en" << false << 0.0;
    QTest::newRow("negative five") << "-5" << "tr" << false << 0.0;
    QTest::newRow("letters") << "abc" << "en" << false << 0.0;
    QTest::newRow("infinity") << "inf" << "en" << false << 0.0;
    QTest::newRow("not a number") << "nan" << "en" << false << 0.0;
    QTest::newRow("exponent") << "5e2" << "en" << true << 500.0;
    QTest::newRow("trailing word") << "12 cr" << "en" << false << 0.0;
    // Only the language's group separator may repeat or stand before the
    // decimal mark; the language's decimal mark is one decimal point.
    QTest::newRow("en two decimal points") << "1.000.000"
                                           << "en" << false << 0.0;
    QTest::newRow("en decimal point before comma") << "1.234,5"
                                                   << "en" << false << 0.0;
    QTest::newRow("en millions and a fraction") << "1,000,000.5"
                                                << "en" << true << 1000000.5;
    QTest::newRow("en point groups, comma decimal") << "1.000.000,5"
                                                    << "en" << false << 0.0;
    QTest::newRow("tr millions") << "1.000.000"
                                 << "tr" << true << 1000000.0;
    QTest::newRow("tr two decimal commas") << "1,000,000"
                                           << "tr" << false << 0.0;
    QTest::newRow("tr decimal comma before point") << "1,234.5"
                                                   << "tr" << false << 0.0;
    QTest::newRow("tr millions and a fraction") << "1.000.000,25"
                                                << "tr" << true << 1000000.25;
    // German groups like Turkish, with points for thousands and a comma for decimals.
    QTest::newRow("de millions") << "1.000.000"
                                 << "de" << true << 1000000.0;
    QTest::newRow("de two decimal commas") << "2,000,000"
                                           << "de" << false << 0.0;
    QTest::newRow("de full form") << "1.234,5"
                                  << "de" << true << 1234.5;
}

void TestCreditsUIFormatter::typedCaps()
{
    QFETCH(QString, text);
    QFETCH(QString, language);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const NimbLimitInput read = parseLimitInput(text, *NimbLanguage::fromRawValue(language));
    QCOMPARE(read.valid, valid);
    // Refused rows go through this check too: their 0 becomes nullopt, so a refused text must not
    // leave a value behind.
    QCOMPARE(read.value, value == 0 ? std::nullopt : std::optional<double>(value));
}

// The text for an edit field has no thousands separators. Two decimals are written, or none when
// the rounded value is whole: 1500.004 rounds to 1500.00 and shows as 1500.
void TestCreditsUIFormatter::editableText_data()
{
    QTest::addColumn<double>("value"); // NaN: absent
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("zero") << 0.0 << "";
    QTest::newRow("whole") << 1500.0 << "1500";
    QTest::newRow("near whole") << 1500.004 << "1500";
    QTest::newRow("two decimals") << 12.5 << "12.50";
    QTest::newRow("tiny") << 0.004 << "0";
    // 1e20 is above the largest signed 64-bit integer, about 9.2e18, so a whole value cannot be
    // written by casting it to one.
    QTest::newRow("beyond 64 bits") << 1e20 << "100000000000000000000";
}

void TestCreditsUIFormatter::editableText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    const std::optional<double> cap = std::isnan(value) ? std::nullopt : std::optional<double>(value);
    QCOMPARE(editableNumberText(cap), text);
    // What the field shows reads back as the same cap (a zero as none).
    const NimbLimitInput back = parseLimitInput(text, NimbLanguage::en);
    QVERIFY(back.valid);
    // The comparison is with the shown text, not the original value, because rounding has already
    // happened: 1500.004 shows as 1500 and reads back as 1500. Empty text converts to 0, which
    // matches value_or(0) for an absent cap.
    QCOMPARE(back.value.value_or(0), text.toDouble());
}

NIMB_TEST_GUILESS_MAIN(TestCreditsUIFormatter)
#include "tst_credits_ui_formatter.moc"
