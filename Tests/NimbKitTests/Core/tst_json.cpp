/*
 * Checks how JSON text becomes typed values and how file paths are normalised. A parsed object
 * goes into a Reader, whose typed reads either yield a value or record an error that stays with
 * that reader, so the failure cases use readers of their own. Dates and UUIDs are tested in both
 * directions, as text and as values. The path test runs once per row of its data function.
 */
#include "NimbJson.h"
#include "NimbPaths.h"
#include "NimbTestMain.h"

#include <QJsonDocument>
#include <QTimeZone>

class TestJson : public QObject
{
    Q_OBJECT
private slots:
    void strictTypes();
    void dateAndUuidText();
    void standardizedPaths_data();
    void standardizedPaths();
};

void TestJson::strictTypes()
{
    const auto object = NimbJson::parseObject(R"({"name":"TRT 1","count":3,"ratio":1.5,"ok":true,"nothing":null,
        "tags":["a","b"],"badTags":["a",1],"countText":"3","big":1e30})");
    // QVERIFY leaves the function on failure, so the readers below never dereference an empty
    // result.
    QVERIFY(object);

    NimbJson::Reader r(*object);
    QCOMPARE(r.required<QString>("name"), QString("TRT 1"));
    QCOMPARE(r.required<qint64>("count"), qint64(3));
    QCOMPARE(r.value<QString>("nothing", "fallback"), QString("fallback")); // null counts as missing
    QCOMPARE(r.value<QStringList>("tags", {}), QStringList({"a", "b"}));
    QVERIFY(r.ok());

    // A fraction is not an integer, a number in quotes is not a number.
    NimbJson::Reader fraction(*object);
    QVERIFY(!fraction.required<int>("ratio"));
    QVERIFY(fraction.error().contains("ratio"));
    NimbJson::Reader quoted(*object);
    // The wrong type yields the fallback 7 and still records an error, unlike null above, which
    // gives the fallback and leaves the reader ok.
    QCOMPARE(quoted.value<qint64>("countText", 7), qint64(7));
    QVERIFY(!quoted.ok());
    NimbJson::Reader huge(*object);
    // 1e30 is a whole number but lies far beyond the qint64 maximum of about 9.2e18, and even an
    // optional read reports that.
    QVERIFY(!huge.optional<qint64>("big"));
    QVERIFY(!huge.ok());
    NimbJson::Reader mixed(*object);
    QVERIFY(!mixed.optional<QStringList>("badTags"));
    QVERIFY(!mixed.ok());

    // The first error sticks; later reads return nothing.
    NimbJson::Reader missing(*object);
    QVERIFY(!missing.required<QString>("absent"));
    QVERIFY(!missing.required<QString>("name"));
    QCOMPARE(missing.error(), QString("missing key 'absent'"));

    QString error;
    QVERIFY(!NimbJson::parseObject("[1,2]", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!NimbJson::parseObject("{\"a\":", &error));
}

void TestJson::dateAndUuidText()
{
    const QDateTime date(QDate(2026, 3, 1), QTime(12, 15, 2, 481), QTimeZone(3 * 3600));
    // 12:15:02.481 at UTC+3 is written as 09:15:02Z: shifted to UTC, with the milliseconds
    // dropped. That is why the read below compares whole seconds.
    QCOMPARE(NimbJson::dateText(date), QString("2026-03-01T09:15:02Z"));
    NimbJson::Reader r(QJsonObject{{"at", "2026-03-01T09:15:02Z"}, {"id", "6f1c2a3b-1111-4222-8333-444455556666"}});
    QCOMPARE(r.required<QDateTime>("at")->toSecsSinceEpoch(), date.toSecsSinceEpoch());
    const auto uuid = r.required<QUuid>("id");
    QVERIFY(uuid);
    QCOMPARE(NimbJson::uuidText(*uuid), QString("6F1C2A3B-1111-4222-8333-444455556666"));
    // 23:00 at UTC-5 is 04:00 on 1 January 10000 in UTC.
    NimbJson::Reader late(QJsonObject{{"at", "9999-12-31T23:00:00-05:00"}});
    QVERIFY(!late.required<QDateTime>("at")); // year 10000 in UTC cannot be written back
    QVERIFY(!late.ok());
    NimbJson::Reader bad(QJsonObject{{"id", "not-a-uuid"}});
    QVERIFY(!bad.required<QUuid>("id"));
}

void TestJson::standardizedPaths_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Asked for at run time, so the rows hold for whichever account runs them.
    const QString home = NimbPaths::homeDirectory();
    QTest::newRow("tilde") << "~/Movies" << home + "/Movies";
    QTest::newRow("trailing separator") << home + "/Movies/" << home + "/Movies";
    QTest::newRow("dot component") << home + "/./Movies" << home + "/Movies";
    QTest::newRow("dot-dot") << "/a/b/../c" << "/a/c";
    QTest::newRow("doubled separators") << "/a//b" << "/a/b";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("dot-dot above the root") << "/../../tmp/x" << "/tmp/x";
    QTest::newRow("parent of the root") << "/.." << "/";
}

void TestJson::standardizedPaths()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(NimbPaths::standardizedPath(input), expected);
}

NIMB_TEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
