// The suite's identities: the closed list and its family ranges, the raw ids,
// free-form names through resolve(), this process's identity from its four
// names, and the strict JSON form.
#include "NimbAppIdentity.h"
#include "NimbTestMain.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// Needed to store the optional in the QVariant behind a QTest column. An empty optional is a
// regular expected value in these tables and means that no application was found.
Q_DECLARE_METATYPE(std::optional<NimbAppIdentity>)

class TestAppIdentity : public QObject
{
    Q_OBJECT
private slots:
    void listAndRawIds();
    void rawValueRoundTrip();
    void resolve_data();
    void resolve();
    void currentTakesTheFirstNameThatResolves_data();
    void currentTakesTheFirstNameThatResolves();
    void currentOfThisProcess();
    void json_data();
    void json();
};

void TestAppIdentity::listAndRawIds()
{
    const QList<NimbAppIdentity> &all = NimbAppIdentities::allCases();
    QCOMPARE(all.size(), 82);
    QCOMPARE(&NimbAppIdentities::allCases(), &all); // one list, built once
    QCOMPARE(all.at(48), NimbAppIdentity::nimbTV);
    QCOMPARE(NimbAppIdentities::rawValue(NimbAppIdentity::nimbTV), QStringLiteral("nimbtv"));

    // The family ranges rest on the declaration order.
    QCOMPARE(NimbAppIdentities::index(all.at(30)) + 1, NimbAppIdentities::mediaFirst);
    // With the check above, this pins the range borders to positions: the second family starts at
    // 31 and the last one ends at 82 - 1 = 81. A case inserted in the middle shifts every later
    // index and can move applications into another family.
    QCOMPARE(NimbAppIdentities::systemNetLast, 81);

    // The applications the suite integration names keep their names.
    const QList<std::pair<NimbAppIdentity, const char *>> suite = { { NimbAppIdentity::nimbSkarn, "nimbskarn" },
        { NimbAppIdentity::nimbVarro, "nimbvarro" }, { NimbAppIdentity::nimbTelvo, "nimbtelvo" },
        { NimbAppIdentity::nimbSolen, "nimbsolen" }, { NimbAppIdentity::nimbMardel, "nimbmardel" },
        { NimbAppIdentity::nimbCadra, "nimbcadra" }, { NimbAppIdentity::nimbBrava, "nimbbrava" } };
    for (const auto &[app, raw] : suite)
        QCOMPARE(NimbAppIdentities::rawValue(app), QString::fromLatin1(raw));

    // Unique, lower-case ASCII letters and digits, each its own position, and
    // already in the form resolve() produces.
    const QRegularExpression form(QStringLiteral("^[a-z0-9]+$"));
    // One pass checks that list, index and raw id agree. A duplicate id would make the way back
    // from text ambiguous, and an id that resolve() altered could not be found by its own
    // spelling.
    QSet<QString> seen;
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(NimbAppIdentities::index(all.at(i)), i);
        const QString raw = NimbAppIdentities::rawValue(all.at(i));
        QVERIFY2(form.match(raw).hasMatch(), qPrintable(raw));
        QVERIFY2(!seen.contains(raw), qPrintable(raw));
        seen.insert(raw);
        QCOMPARE(NimbAppIdentities::resolve(raw), std::optional(all.at(i)));
    }
    // The short name is the agent browser itself, not a case of its own.
    QCOMPARE(NimbAppIdentity::agentBrowser, NimbAppIdentity::nimbAgentBrowser);
}

// Reading back accepts exactly the stored id, unlike resolve(), which also takes NimbTV or a name
// with blanks. The round trip covers the whole list, so a case added without a working id shows up
// here.
void TestAppIdentity::rawValueRoundTrip()
{
    for (const NimbAppIdentity app : NimbAppIdentities::allCases())
        QCOMPARE(NimbAppIdentities::fromRawValue(NimbAppIdentities::rawValue(app)), std::optional(app));
    // No normalising: letter case, blanks and dots all count.
    for (const char *raw : { "NimbTV", "nimbtv ", " nimbtv", "nimb.tv", "NIMBTV", "" })
        QVERIFY2(!NimbAppIdentities::fromRawValue(QString::fromUtf8(raw)), raw);
}

void TestAppIdentity::resolve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<NimbAppIdentity>>("expected");
    // QTest insists on the exact column type, and a bare enum value is not an optional; hence the
    // typed constants here and the std::optional() wrappers further down.
    const std::optional<NimbAppIdentity> tv = NimbAppIdentity::nimbTV;
    const std::optional<NimbAppIdentity> none;
    QTest::newRow("display name") << QStringLiteral("NimbTV") << tv;
    QTest::newRow("raw id") << QStringLiteral("nimbtv") << tv;
    QTest::newRow("space") << QStringLiteral("nimb tv") << tv;
    QTest::newRow("hyphen") << QStringLiteral("Nimb-TV") << tv;
    QTest::newRow("underscore") << QStringLiteral("NIMB_TV") << tv;
    // Only the last non-empty part between dots counts, lower-cased and stripped of blanks,
    // hyphens, underscores and symbols. So this gives nimbtv and a trailing dot is ignored, but
    // NimbTV.app gives app, which matches nothing.
    QTest::newRow("reverse domain") << QStringLiteral("com.quenvaris.nimbtv") << tv;
    QTest::newRow("trailing dot") << QStringLiteral("nimbtv.") << tv;
    QTest::newRow("symbols and controls") << QStringLiteral("\tNimb™TV!\n") << tv;
    QTest::newRow("bundle file name") << QStringLiteral("NimbTV.app") << none;
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("dots only") << QStringLiteral("...") << none;
    // The Turkish dotted capital I lower-cases to i and a combining dot,
    // which is a mark and stays.
    QTest::newRow("dotted capital I") << QStringLiteral("NİMBTV") << none;
    QTest::newRow("other script") << QStringLiteral("nimbтв") << none;
    QTest::newRow("other application") << QStringLiteral("com.quenvaris.NimbSkarn")
                                       << std::optional(NimbAppIdentity::nimbSkarn);
    // Some names need a mapping of their own that no normalising could replace: neither this one
    // nor telvo-hud contains the id it leads to.
    QTest::newRow("former name") << QStringLiteral("Trevanquil") << std::optional(NimbAppIdentity::nimbMind);
    QTest::newRow("helper process") << QStringLiteral("telvo-hud") << std::optional(NimbAppIdentity::nimbTelvo);
    QTest::newRow("short name") << QStringLiteral("Agent Browser") << std::optional(NimbAppIdentity::nimbAgentBrowser);
    QTest::newRow("unknown") << QStringLiteral("Firefox") << none;
}

void TestAppIdentity::resolve()
{
    QFETCH(QString, name);
    QFETCH(std::optional<NimbAppIdentity>, expected);
    QCOMPARE(NimbAppIdentities::resolve(name), expected);
}

// The names are tried in the order of the column comment. Where names follow the winning one, they
// belong to other applications, so a wrong order gives a wrong identity instead of passing by
// luck. A name that is set but unknown, such as org.example.viewer, does not stop the search.
void TestAppIdentity::currentTakesTheFirstNameThatResolves_data()
{
    QTest::addColumn<QStringList>("names"); // desktop file, display, application, process
    QTest::addColumn<std::optional<NimbAppIdentity>>("expected");
    QTest::newRow("desktop file name") << QStringList { QStringLiteral("nimbtv"), QStringLiteral("NimbSkarn"),
        QStringLiteral("NimbVarro"), QStringLiteral("nimbtelvo") }
                                       << std::optional(NimbAppIdentity::nimbTV);
    QTest::newRow("display name") << QStringList { QStringLiteral("org.example.viewer"), QStringLiteral("Nimb Skarn"),
        QStringLiteral("NimbVarro"), QStringLiteral("nimbtelvo") }
                                  << std::optional(NimbAppIdentity::nimbSkarn);
    QTest::newRow("application name") << QStringList { QString(), QStringLiteral("Viewer"), QStringLiteral("NimbVarro"),
        QStringLiteral("nimbtelvo") } << std::optional(NimbAppIdentity::nimbVarro);
    QTest::newRow("process name") << QStringList { QString(), QString(), QStringLiteral("viewer"),
        QStringLiteral("nimbtelvo") }
                                  << std::optional(NimbAppIdentity::nimbTelvo);
    QTest::newRow("none") << QStringList { QStringLiteral("org.example.viewer"), QStringLiteral("Viewer"),
        QStringLiteral("viewer"), QStringLiteral("viewer") }
                          << std::optional<NimbAppIdentity>();
}

void TestAppIdentity::currentTakesTheFirstNameThatResolves()
{
    QFETCH(QStringList, names);
    QFETCH(std::optional<NimbAppIdentity>, expected);
    // The four positions are read without a size check, so every row must hold exactly four names,
    // with empty strings for those that are not set.
    QCOMPARE(NimbAppIdentities::current(names.at(0), names.at(1), names.at(2), names.at(3)), expected);
}

void TestAppIdentity::currentOfThisProcess()
{
    // A test program is no suite application; named like NimbTV it is.
    QCOMPARE(NimbAppIdentities::current(), std::optional<NimbAppIdentity>());
    QGuiApplication::setDesktopFileName(QStringLiteral("nimbtv"));
    QCOMPARE(NimbAppIdentities::current(), std::optional(NimbAppIdentity::nimbTV));
    // These names are global to the process. This one is cleared before the display name is set,
    // because it is asked first and would keep answering nimbTV.
    QGuiApplication::setDesktopFileName(QString());
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Nimb Cadra"));
    QCOMPARE(NimbAppIdentities::current(), std::optional(NimbAppIdentity::nimbCadra));
    QGuiApplication::setApplicationDisplayName(QString());
    // No identity again: current() reads the names on each call and keeps no earlier answer. Both
    // names are also cleared for whatever runs later.
    QCOMPARE(NimbAppIdentities::current(), std::optional<NimbAppIdentity>());
}

void TestAppIdentity::json_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<std::optional<NimbAppIdentity>>("expected");
    QTest::newRow("raw id") << QByteArray(R"({"app":"nimbtv"})") << std::optional(NimbAppIdentity::nimbTV);
    QTest::newRow("display name") << QByteArray(R"({"app":"NimbTV"})") << std::optional<NimbAppIdentity>();
    // 48 is the position of nimbTV in the list, but positions are not part of the stored form, so
    // the number is rejected. The row above shows that the looser matching of resolve() is not
    // used either.
    QTest::newRow("number") << QByteArray(R"({"app":48})") << std::optional<NimbAppIdentity>();
    QTest::newRow("missing") << QByteArray(R"({})") << std::optional<NimbAppIdentity>();
}

void TestAppIdentity::json()
{
    QFETCH(QByteArray, document);
    QFETCH(std::optional<NimbAppIdentity>, expected);
    NimbJson::Reader reader(QJsonDocument::fromJson(document).object());
    const auto app = reader.required<NimbAppIdentity>(QStringLiteral("app"));
    QCOMPARE(app, expected);
    QCOMPARE(reader.ok(), expected.has_value()); // no default: the record fails
    // nimbTV is the only identity that a row reads successfully, so the literal id fits; another
    // passing row would need its own.
    if (expected)
        QCOMPARE(NimbAppIdentities::toJson(*expected), QJsonValue(QStringLiteral("nimbtv")));
}

NIMB_TEST_GUI_MAIN(TestAppIdentity)
#include "tst_app_identity.moc"
