/*
 * Exercises version numbers from text to policy: parsing, ordering, bumping, judging a step from
 * one version to the next, the JSON form, and the version and build read from a bundle. The slots
 * whose names end in _data fill tables, and Qt Test runs the slot of the same name once for each
 * row. Later checks lean on parsing, because bumping() and transitionPolicy() build their versions
 * from table text. No state is shared between slots, so they can run alone or in another order.
 */
#include "NimbAppVersion.h"
#include "NimbTestMain.h"

#include <QJsonDocument>

#include <limits>

using ErrorKind = NimbSemVerError::Kind;
// QTest::addColumn and QFETCH carry values through QVariant, so this type must be known to the
// meta-type system before transitionPolicy_data() can use it as a column.
Q_DECLARE_METATYPE(std::optional<ErrorKind>)

class TestAppVersion : public QObject
{
    Q_OBJECT
private slots:
    void parsing_data();
    void parsing();
    void parseErrorKeepsInputAsGiven();
    void ordering();
    void bumping_data();
    void bumping();
    void transitionPolicy_data();
    void transitionPolicy();
    void jsonForm();
    void bumpKindRawValues();
    void currentFromBundle_data();
    void currentFromBundle();
    void displayForms();
};

// The zeros in the invalid rows are fillers: a row needs a value for each column, and parsing()
// reads the numbers only when the row is valid.
void TestAppVersion::parsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("major");
    QTest::addColumn<qint64>("minor");
    QTest::addColumn<qint64>("patch");

    QTest::newRow("plain") << "1.2.3" << true << 1ll << 2ll << 3ll;
    QTest::newRow("lower v") << "v1.2.3" << true << 1ll << 2ll << 3ll;
    QTest::newRow("upper V, leading zero") << "V10.0.07" << true << 10ll << 0ll << 7ll;
    QTest::newRow("surrounding white space") << " 1.2.3\n" << true << 1ll << 2ll << 3ll;
    // Each piece is read as a signed integer, so "+1" gives 1 and "-0" gives 0. The sign itself is
    // accepted; a result below zero is not, as the "negative" row shows.
    QTest::newRow("plus sign") << "+1.2.3" << true << 1ll << 2ll << 3ll;
    QTest::newRow("minus zero") << "1.-0.3" << true << 1ll << 0ll << 3ll;
    // This is 2^63 - 1, the top of qint64. The "overflow" row is one higher and must be refused,
    // not wrapped or cut down to the maximum.
    QTest::newRow("largest component") << "9223372036854775807.0.0" << true
                                       << std::numeric_limits<qint64>::max() << 0ll << 0ll;

    QTest::newRow("two parts") << "1.2" << false << 0ll << 0ll << 0ll;
    QTest::newRow("four parts") << "1.2.3.4" << false << 0ll << 0ll << 0ll;
    QTest::newRow("empty piece") << "1..3" << false << 0ll << 0ll << 0ll;
    QTest::newRow("pre-release") << "1.2.3-beta" << false << 0ll << 0ll << 0ll;
    QTest::newRow("letter") << "1.2.x" << false << 0ll << 0ll << 0ll;
    // At most one leading v is taken off, so the first piece left here is "v1", which is no
    // number.
    QTest::newRow("double v") << "vv1.2.3" << false << 0ll << 0ll << 0ll;
    QTest::newRow("empty") << "" << false << 0ll << 0ll << 0ll;
    QTest::newRow("negative") << "1.-1.3" << false << 0ll << 0ll << 0ll;
    QTest::newRow("sign alone") << "1.+.3" << false << 0ll << 0ll << 0ll;
    // White space is trimmed at the two ends of the text only. A blank inside a piece, or between
    // the v and the first digit, makes the text invalid.
    QTest::newRow("inner space") << "1. 2.3" << false << 0ll << 0ll << 0ll;
    QTest::newRow("space after v") << "v 1.2.3" << false << 0ll << 0ll << 0ll;
    QTest::newRow("overflow") << "9223372036854775808.0.0" << false << 0ll << 0ll << 0ll;
    // The first character is a full-width digit one. Unicode counts it as a digit, but only ASCII
    // digits may be accepted.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("１.2.3") << false << 0ll << 0ll << 0ll;
}

void TestAppVersion::parsing()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto version = NimbSemVer::parsing(text);
    QCOMPARE(version.has_value(), valid);
    if (valid) {
        QFETCH(qint64, major);
        QFETCH(qint64, minor);
        QFETCH(qint64, patch);
        QCOMPARE(version->major, major);
        QCOMPARE(version->minor, minor);
        QCOMPARE(version->patch, patch);
    }
}

// parse() reports failure twice, as an empty result and through the error pointer, while parsing()
// has only the empty result.
void TestAppVersion::parseErrorKeepsInputAsGiven()
{
    NimbSemVerError error;
    QVERIFY(!NimbSemVer::parse(QStringLiteral("1.2"), &error));
    QCOMPARE(error, NimbSemVerError::invalidFormat(QStringLiteral("1.2")));
    QCOMPARE(error.errorDescription(), QString("Invalid SemVer 2.0.0 string: '1.2' (expected MAJOR.MINOR.PATCH)."));

    // The blanks and the v are stripped for reading only. The error must quote what the caller
    // passed in, so it keeps both.
    QVERIFY(!NimbSemVer::parse(QStringLiteral(" v1.2 \n"), &error));
    QCOMPARE(error.input, QString(" v1.2 \n"));

    // A successful parse leaves the error untouched.
    error = NimbSemVerError::invalidFormat(QStringLiteral("marker"));
    QCOMPARE(NimbSemVer::parse(QStringLiteral("v2.0.1"), &error), NimbSemVer(2, 0, 1));
    QCOMPARE(error.input, QString("marker"));
}

void TestAppVersion::ordering()
{
    // Components compare as numbers from left to right: 10 beats 9 in the minor place, so the
    // patch is not looked at. A text comparison would put "1.10.0" before "1.9.9".
    QVERIFY(NimbSemVer(1, 10, 0) > NimbSemVer(1, 9, 9));
    QVERIFY(NimbSemVer(2, 0, 0) > NimbSemVer(1, 99, 99));
    QVERIFY(NimbSemVer(1, 2, 3) < NimbSemVer(1, 2, 4));
    // Leading zeros vanish in parsing, so both texts give one value. Equal values must also hash
    // alike, or QHash and QSet lookups would miss them.
    QCOMPARE(NimbSemVer::parsing("1.02.003"), NimbSemVer::parsing("1.2.3"));
    QCOMPARE(qHash(*NimbSemVer::parsing("01.2.3")), qHash(NimbSemVer(1, 2, 3)));

    // Negative components are clamped on construction.
    const NimbSemVer clamped(-1, 2, 3);
    QCOMPARE(clamped.major, qint64(0));
    QCOMPARE(clamped.description(), QString("0.2.3"));
}

void TestAppVersion::bumping_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");

    QTest::newRow("build keeps") << "1.2.3" << "build" << "1.2.3";
    QTest::newRow("patch") << "1.2.3" << "patch" << "1.2.4";
    QTest::newRow("minor resets patch") << "1.2.3" << "minor" << "1.3.0";
    QTest::newRow("major resets both") << "1.2.3" << "major" << "2.0.0";
    // One more than 2^63 - 1 would overflow qint64, which is undefined for signed integers, so the
    // bump leaves the patch as it is.
    QTest::newRow("patch at max stays") << "1.2.9223372036854775807" << "patch" << "1.2.9223372036854775807";
}

void TestAppVersion::bumping()
{
    QFETCH(QString, from);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const auto bumpKind = NimbVersionBumpKind::fromRawValue(kind);
    QVERIFY(bumpKind);
    // The parsed version is used without a check, so each "from" text in the table has to be a
    // valid version.
    QCOMPARE(NimbSemVer::parsing(from)->bumped(*bumpKind).description(), expected);
}

// Each row is a step away from 1.2.3, the start fixed in transitionPolicy(). An empty outcome
// means the step is allowed.
void TestAppVersion::transitionPolicy_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<std::optional<ErrorKind>>("outcome");
    QTest::addColumn<QString>("text"); // checked when not empty

    const std::optional<ErrorKind> allowed;
    const auto downgrade = std::optional(ErrorKind::downgradeNotAllowed);
    const auto jump = std::optional(ErrorKind::multiStepJumpBlocked);
    const auto unexpected = std::optional(ErrorKind::unexpectedBumpKind);

    QTest::newRow("patch step") << "1.2.4" << "patch" << allowed << "";
    QTest::newRow("minor step") << "1.3.0" << "minor" << allowed << "";
    QTest::newRow("major step") << "2.0.0" << "major" << allowed << "";
    QTest::newRow("build keeps version") << "1.2.3" << "build" << allowed << "";
    // A lower target is a downgrade whatever kind was asked for, so 1.2.2 gives the same error and
    // the same text for all four kinds.
    for (const char *kind : {"build", "patch", "minor", "major"}) {
        QTest::addRow("downgrade as %s", kind)
            << "1.2.2" << kind << downgrade << "Version downgrade blocked: 1.2.3 -> 1.2.2.";
    }
    QTest::newRow("patch skips") << "1.2.5" << "patch" << jump
                                 << "Multi-step version jump blocked by Quenvaris policy: 1.2.3 -> 1.2.5. "
                                    "Only +1 increments are permitted.";
    QTest::newRow("minor skips") << "1.4.0" << "minor" << jump << "";
    QTest::newRow("major skips") << "3.0.0" << "major" << jump << "";
    // The minor number rises by exactly one, so this is no jump. A minor bump of 1.2.3 gives 1.3.0
    // though, not 1.3.1, so the kind does not match.
    QTest::newRow("minor with patch") << "1.3.1" << "minor" << unexpected
                                      << "Transition 1.2.3 -> 1.3.1 does not match requested 'minor' bump.";
    // Major goes from 1 to 2, a single step, and the lower numbers are then not measured as jumps.
    // The target still differs from the 2.0.0 that a major bump gives.
    QTest::newRow("major step is never a jump") << "2.1.0" << "major" << unexpected << "";
    QTest::newRow("major step asked as patch") << "2.5.7" << "patch" << unexpected << "";
    QTest::newRow("patch step asked as minor") << "1.2.4" << "minor" << unexpected << "";
    // An unchanged version is neither a downgrade nor a jump. It fits "build" only, since a patch
    // bump would give 1.2.4.
    QTest::newRow("same version asked as patch") << "1.2.3" << "patch" << unexpected << "";
    QTest::newRow("patch step asked as build") << "1.2.4" << "build" << unexpected << "";
}

void TestAppVersion::transitionPolicy()
{
    QFETCH(QString, to);
    QFETCH(QString, kind);
    QFETCH(std::optional<ErrorKind>, outcome);
    QFETCH(QString, text);

    const NimbSemVer from(1, 2, 3);
    const auto target = NimbSemVer::parsing(to);
    const auto bumpKind = NimbVersionBumpKind::fromRawValue(kind);
    QVERIFY(target && bumpKind);

    const auto error = NimbSemVer::validateTransition(from, *target, *bumpKind);
    QCOMPARE(error.has_value(), outcome.has_value());
    // Rows that are allowed end here, because everything below reads the error.
    if (!error)
        return;
    QCOMPARE(error->kind, *outcome);
    QCOMPARE(error->from, QString("1.2.3"));
    QCOMPARE(error->to, to);
    // The requested kind is compared only for this error; for the other two the test makes no
    // demand on the field.
    if (*outcome == ErrorKind::unexpectedBumpKind)
        QCOMPARE(error->expected, *bumpKind);
    if (!text.isEmpty())
        QCOMPARE(error->errorDescription(), text);
}

void TestAppVersion::jsonForm()
{
    const NimbSemVer version(4, 0, 12);
    // QJsonObject keeps its keys sorted and the compact form has no white space, so the bytes can
    // be compared as a whole.
    const QByteArray text = QJsonDocument(version.toJson()).toJson(QJsonDocument::Compact);
    QCOMPARE(text, QByteArray(R"({"major":4,"minor":0,"patch":12})"));
    QCOMPARE(NimbSemVer::fromJson(version.toJson()), version);

    // Decoded values are stored as read, without the constructor's clamp.
    const auto negative = NimbSemVer::fromJson(QJsonObject{{"major", -2}, {"minor", 1}, {"patch", 0}});
    QVERIFY(negative);
    QCOMPARE(negative->major, qint64(-2));

    QString error;
    QVERIFY(!NimbSemVer::fromJson(QJsonObject{{"major", 1}, {"minor", 2}}, &error));
    QVERIFY(error.contains("patch"));
    // Values of the wrong form are refused, not converted: "2" is not read as 2, and 2.5 is not
    // rounded.
    QVERIFY(!NimbSemVer::fromJson(QJsonObject{{"major", 1}, {"minor", "2"}, {"patch", 3}}));
    QVERIFY(!NimbSemVer::fromJson(QJsonObject{{"major", 1}, {"minor", 2.5}, {"patch", 3}}));

    // Extreme decoded values must not overflow the policy's arithmetic.
    NimbSemVer low;
    // The field is set directly because the constructor would clamp a negative major to 0.
    low.major = std::numeric_limits<qint64>::min();
    const NimbSemVer high(std::numeric_limits<qint64>::max(), 0, 0);
    // The distance between these two majors is 2^64 - 1, which does not fit in qint64, so a plain
    // subtraction would overflow before the policy could call it a jump.
    QCOMPARE(NimbSemVer::validateTransition(low, high, NimbVersionBumpKind::major)->kind,
             ErrorKind::multiStepJumpBlocked);
}

void TestAppVersion::bumpKindRawValues()
{
    QStringList raw;
    for (NimbVersionBumpKind kind : NimbVersionBumpKind::allCases()) {
        raw << kind.rawValue();
        QCOMPARE(NimbVersionBumpKind::fromRawValue(kind.rawValue()), kind);
    }
    // The list also fixes the order of allCases(), not just its content.
    QCOMPARE(raw, QStringList({"build", "patch", "minor", "major"}));
    QVERIFY(!NimbVersionBumpKind::fromRawValue("Patch"));
    QVERIFY(!NimbVersionBumpKind::fromRawValue("hotfix"));
}

// The expected "1.0.0" and " 100 " are the fallbacks that currentFromBundle() passes in, so these
// two functions have to change together.
void TestAppVersion::currentFromBundle_data()
{
    QTest::addColumn<QVariant>("shortVersion"); // invalid QVariant: key absent
    QTest::addColumn<QVariant>("build");
    QTest::addColumn<QString>("expectedVersion");
    QTest::addColumn<QString>("expectedBuild");

    QTest::newRow("both present") << QVariant("2.4.0") << QVariant("240") << "2.4.0" << "240";
    QTest::newRow("trimmed") << QVariant(" 2.4.0\n") << QVariant("  240  ") << "2.4.0" << "240";
    QTest::newRow("build missing") << QVariant("2.4.0") << QVariant() << "2.4.0" << " 100 ";
    // A value with nothing left after trimming counts as missing.
    QTest::newRow("build blank") << QVariant("2.4.0") << QVariant("  \n ") << "2.4.0" << " 100 ";
    // A QVariant holding 240 could be turned into the text "240". The expected fallback shows that
    // only real strings are taken.
    QTest::newRow("version not a string") << QVariant(240) << QVariant("7") << "1.0.0" << "7";
    QTest::newRow("both missing") << QVariant() << QVariant() << "1.0.0" << " 100 ";
}

void TestAppVersion::currentFromBundle()
{
    QFETCH(QVariant, shortVersion);
    QFETCH(QVariant, build);
    QFETCH(QString, expectedVersion);
    QFETCH(QString, expectedBuild);

    NimbBundle bundle;
    if (shortVersion.isValid())
        bundle.info.insert(NimbBundle::shortVersionKey, shortVersion);
    if (build.isValid())
        bundle.info.insert(NimbBundle::buildNumberKey, build);
    // Fallbacks are used exactly as passed, spaces included.
    const NimbAppVersion version = NimbAppVersion::current(bundle, "1.0.0", " 100 ");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(version, (NimbAppVersion{expectedVersion, expectedBuild}));
}

void TestAppVersion::displayForms()
{
    const NimbAppVersion version{"2.4.0", "240"};
    QCOMPARE(version.tag(), QString("v2.4.0"));
    QCOMPARE(version.detailedDisplay(), QString("v2.4.0 (240)"));
    QCOMPARE(version.badgeText(false), version.tag());
    QCOMPARE(version.badgeText(true), version.detailedDisplay());
    QCOMPARE(version.semVer(), NimbSemVer(2, 4, 0));
    QVERIFY(!(NimbAppVersion{"2.4", "1"}.semVer()));
    // The v is accepted here as well, so a short version written in the style of tag() still gives
    // a version.
    QCOMPARE((NimbAppVersion{"v2.4.0", "1"}.semVer()), NimbSemVer(2, 4, 0));

    // The main bundle carries this build's version.
    const NimbAppVersion main = NimbAppVersion::current(NimbBundle::main(), "fallback", "fallback");
    // "fallback" is not a valid version, so a bundle without one would also fail the next check.
    QVERIFY(main.shortVersion != QLatin1String("fallback"));
    QVERIFY(main.semVer().has_value());
}

// The test class is declared in a source file, so its moc output has to be included after it.
NIMB_TEST_GUILESS_MAIN(TestAppVersion)
#include "tst_app_version.moc"
