/*
 * Runs ScheduledDVRRule and ScheduledDVREvaluator through tables of cases: a slot ending in _data
 * fills the rows, and QTest then calls the slot of the same name once per row. The cases pin down
 * a split in duties: make() clamps its numbers, while fromJson() checks presence and type but
 * keeps out-of-range values. The evaluator must therefore cope with rules that the factory could
 * not have built. For a moment and a set of fired keys, it returns the first enabled rule whose
 * hour and minute match the local clock and whose key has not fired.
 */
#include "NimbJson.h"
#include "NimbTestMain.h"
#include "ScheduledDVRRule.h"

#include <limits>
#include <time.h>

// Lets a list of rules be a table column for addColumn and QFETCH. It has to stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<ScheduledDVRRule>)

namespace {

const QUuid ruleA("{AAAAAAAA-0000-4000-8000-000000000001}");
const QUuid ruleB("{BBBBBBBB-0000-4000-8000-000000000002}");
const QUuid channel("{CCCCCCCC-0000-4000-8000-000000000003}");
// Upper case on purpose: toJson() and the trigger keys are expected to write ids this way,
// although QUuid::toString() gives lower case.
const QString textA = "AAAAAAAA-0000-4000-8000-000000000001";
const QString textB = "BBBBBBBB-0000-4000-8000-000000000002";
const QTimeZone istanbul("Europe/Istanbul");

// Builds a rule with any hour and minute, even impossible ones. Passing 30 through make() would
// store 23, so the factory gets zeros and the real values are assigned afterwards.
ScheduledDVRRule rule(const QUuid &id, qint64 hour, qint64 minute, bool enabled = true)
{
    ScheduledDVRRule r = ScheduledDVRRule::make(id, 0, 0, 60, channel, "TRT 1", enabled);
    r.hour = hour; // assigned: stored unchanged, as a decoded rule would be
    r.minute = minute;
    return r;
}

QDateTime local(const char *isoText)
{
    // The text has no offset, so it first parses as system local time. setTimeZone() keeps the
    // clock reading and changes the instant; toTimeZone() would shift the hour on a machine
    // outside Istanbul's offset.
    QDateTime moment = QDateTime::fromString(QString::fromLatin1(isoText), Qt::ISODate);
    moment.setTimeZone(istanbul);
    return moment;
}

// The id is in lower case while the tests expect upper case on output, so decoding has to accept
// either form.
const char *fixture = R"({"id":"aaaaaaaa-0000-4000-8000-000000000001","hour":20,"minute":0,"durationMinutes":90,
    "channelID":"CCCCCCCC-0000-4000-8000-000000000003","channelName":"TRT 1","isEnabled":true})";

} // namespace

class TestScheduledDVRRule : public QObject
{
    Q_OBJECT
private slots:
    void factoryClamps_data();
    void factoryClamps();
    void decoding_data();
    void decoding();
    void decoderTakesValuesUnchanged();
    void dueRecording_data();
    void dueRecording();
    void dueRecordingUsesLocalZoneByDefault();
};

void TestScheduledDVRRule::factoryClamps_data()
{
    // QTest checks the type of each value against its column, hence the qint64 casts in the rows;
    // a bare int would abort the run.
    QTest::addColumn<qint64>("hour");
    QTest::addColumn<qint64>("minute");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("time");
    QTest::addColumn<qint64>("minuteOfDay");
    QTest::addColumn<qint64>("storedDuration");
    // Each number is clamped on its own: hour 25 becomes 23, minute -3 becomes 0 and duration 1
    // becomes 5, giving 23 * 60 + 0 = 1380.
    QTest::newRow("25:-3 for 1") << qint64(25) << qint64(-3) << qint64(1) << "23:00" << qint64(1380) << qint64(5);
    QTest::newRow("07:05 for 0") << qint64(7) << qint64(5) << qint64(0) << "07:05" << qint64(425) << qint64(5);
    // Minute 60 stops at 59 and does not carry into the hour, so the result is 00:59 and not
    // 01:00.
    QTest::newRow("-1:60 for 300") << qint64(-1) << qint64(60) << qint64(300) << "00:59" << qint64(59) << qint64(240);
    QTest::newRow("in range kept") << qint64(20) << qint64(30) << qint64(45) << "20:30" << qint64(1230) << qint64(45);
    QTest::newRow("limits kept") << qint64(23) << qint64(59) << qint64(240) << "23:59" << qint64(1439) << qint64(240);
}

void TestScheduledDVRRule::factoryClamps()
{
    QFETCH(qint64, hour);
    QFETCH(qint64, minute);
    QFETCH(qint64, duration);
    // Passes false because the rule() helper defaults to enabled; a factory that ignored the
    // argument would show up here.
    const auto r = ScheduledDVRRule::make(ruleA, hour, minute, duration, channel, "Kanal D", false);
    QTEST(r.formattedTime(), "time");
    QTEST(r.minuteOfDay(), "minuteOfDay");
    QTEST(r.durationMinutes, "storedDuration");
    QCOMPARE(r.channelID, channel);
    QCOMPARE(r.channelName, QString("Kanal D"));
    QCOMPARE(r.isEnabled, false);
}

void TestScheduledDVRRule::decoding_data()
{
    QTest::addColumn<QString>("removeKey");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QString>("failingKey"); // empty: decodes

    QTest::newRow("complete") << "" << QByteArray() << "";
    // One row per key: the key is removed from the fixture and must then appear in the error text.
    for (const char *key : {"id", "hour", "minute", "durationMinutes", "channelID", "channelName", "isEnabled"})
        QTest::addRow("missing %s", key) << key << QByteArray() << key;
    // A JSON null counts as absent, whereas the empty string in the next row is a valid name.
    QTest::newRow("null name is missing") << "" << QByteArray(R"({"channelName":null})") << "channelName";
    QTest::newRow("empty name is fine") << "" << QByteArray(R"({"channelName":""})") << "";
    QTest::newRow("duration as text") << "" << QByteArray(R"({"durationMinutes":"90"})") << "durationMinutes";
    // A fraction is rejected, not rounded or cut to 20.
    QTest::newRow("fractional hour") << "" << QByteArray(R"({"hour":20.5})") << "hour";
    QTest::newRow("channel not a UUID") << "" << QByteArray(R"({"channelID":"trt1"})") << "channelID";
    QTest::newRow("enabled as text") << "" << QByteArray(R"({"isEnabled":"true"})") << "isEnabled";
}

void TestScheduledDVRRule::decoding()
{
    QFETCH(QString, removeKey);
    QFETCH(QByteArray, patch);
    QFETCH(QString, failingKey);
    QJsonObject object = *NimbJson::parseObject(fixture);
    // For rows that remove nothing the key is empty, and the fixture has no such member, so this
    // changes nothing.
    object.remove(removeKey);
    if (!patch.isEmpty()) {
        const QJsonObject changes = *NimbJson::parseObject(patch);
        // insert() replaces an existing member, so a patch alters single values and leaves the
        // rest of the fixture valid.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            object.insert(it.key(), it.value());
    }
    QString error;
    const auto decoded = ScheduledDVRRule::fromJson(object, &error);
    if (failingKey.isEmpty()) {
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(decoded->id, ruleA);
        QCOMPARE(decoded->durationMinutes, qint64(90));
    } else {
        QVERIFY(!decoded);
        QVERIFY2(error.contains(failingKey), qPrintable(error));
    }
}

void TestScheduledDVRRule::decoderTakesValuesUnchanged()
{
    QJsonObject object = *NimbJson::parseObject(fixture);
    object["hour"] = 30;
    object["minute"] = -4;
    object["durationMinutes"] = 1000;
    const auto decoded = ScheduledDVRRule::fromJson(object);
    QVERIFY(decoded);
    QCOMPARE(decoded->hour, qint64(30));
    QCOMPARE(decoded->minute, qint64(-4));
    QCOMPARE(decoded->durationMinutes, qint64(1000));

    const QJsonObject json = decoded->toJson();
    // Exactly the seven keys of the fixture, so an extra key written by toJson() fails too.
    QCOMPARE(json.size(), 7);
    QCOMPARE(json.value("id").toString(), textA);
    QCOMPARE(ScheduledDVRRule::fromJson(json), decoded);

    // Decoded extremes must not overflow the minute of the day.
    ScheduledDVRRule extreme = *decoded;
    // Hour times 60 would overflow qint64, so the result must saturate. The minute is still -4
    // here: adding it after saturating would give the maximum minus 4 and fail.
    extreme.hour = std::numeric_limits<qint64>::max();
    QCOMPARE(extreme.minuteOfDay(), std::numeric_limits<qint64>::max());
}

void TestScheduledDVRRule::dueRecording_data()
{
    QTest::addColumn<QList<ScheduledDVRRule>>("rules");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QStringList>("fired");
    QTest::addColumn<int>("dueIndex"); // -1: nothing due
    QTest::addColumn<QString>("key");

    const QList<ScheduledDVRRule> one{rule(ruleA, 20, 0)};
    const QList<ScheduledDVRRule> two{rule(ruleA, 20, 0), rule(ruleB, 20, 0)};
    const QString keyA = "dvr::2025-03-09::" + textA;
    const QString keyB = "dvr::2025-03-09::" + textB;

    QTest::newRow("20:00:00") << one << local("2025-03-09T20:00:00") << QStringList() << 0 << keyA;
    // Seconds do not enter the match or the key, so repeated checks within one minute yield the
    // same key and the fired set can stop a second start.
    QTest::newRow("20:00:59 same key") << one << local("2025-03-09T20:00:59") << QStringList() << 0 << keyA;
    QTest::newRow("fired within the minute") << one << local("2025-03-09T20:00:30") << QStringList{keyA} << -1 << "";
    QTest::newRow("19:59:59") << one << local("2025-03-09T19:59:59") << QStringList() << -1 << "";
    QTest::newRow("next day new key") << one << local("2025-03-10T20:00:00") << QStringList{keyA} << 0
                                      << "dvr::2025-03-10::" + textA;
    QTest::newRow("disabled") << QList<ScheduledDVRRule>{rule(ruleA, 20, 0, false)} << local("2025-03-09T20:00:00")
                              << QStringList() << -1 << "";
    QTest::newRow("20:01 not due at 20:00") << QList<ScheduledDVRRule>{rule(ruleA, 20, 1)}
                                            << local("2025-03-09T20:00:00") << QStringList() << -1 << "";
    QTest::newRow("first of two") << two << local("2025-03-09T20:00:00") << QStringList() << 0 << keyA;
    // One call returns one rule at most; the second rule comes up only once the first one's key is
    // in the fired set.
    QTest::newRow("second after the first") << two << local("2025-03-09T20:00:00") << QStringList{keyA} << 1 << keyB;
    // The same date and id without the "dvr::" prefix is a different key, so both kinds can share
    // one set.
    QTest::newRow("schedule-rule key does not block")
        << one << local("2025-03-09T20:00:00") << QStringList{"2025-03-09::" + textA} << 0 << keyA;
    // Hour 30 must not wrap to 06:00 on the next day (30 - 24 = 6); such a rule simply never
    // matches.
    QTest::newRow("decoded hour 30") << QList<ScheduledDVRRule>{rule(ruleA, 30, 0)} << local("2025-03-10T06:00:00")
                                     << QStringList() << -1 << "";
    // 21:15:05 UTC is 00:15:05 on the 10th in Istanbul, so both the match and the date in the key
    // follow the local zone.
    QTest::newRow("UTC moment read in local zone")
        << QList<ScheduledDVRRule>{rule(ruleA, 0, 15)}
        << QDateTime(QDate(2025, 3, 9), QTime(21, 15, 5), QTimeZone::utc()) << QStringList() << 0
        << "dvr::2025-03-10::" + textA;
    QTest::newRow("invalid moment") << one << QDateTime() << QStringList() << -1 << "";
}

void TestScheduledDVRRule::dueRecording()
{
    QFETCH(QList<ScheduledDVRRule>, rules);
    QFETCH(QDateTime, moment);
    QFETCH(QStringList, fired);
    QFETCH(int, dueIndex);
    QFETCH(QString, key);

    const auto due = ScheduledDVREvaluator::dueRecording(rules, moment, istanbul, QSet<QString>(fired.begin(), fired.end()));
    if (dueIndex < 0) {
        QVERIFY2(!due, due ? qPrintable(due->triggerKey) : "");
        // Leaves before rules.at(), which must not be given -1.
        return;
    }
    QVERIFY(due);
    QCOMPARE(due->rule, rules.at(dueIndex));
    QCOMPARE(due->triggerKey, key);
}

void TestScheduledDVRRule::dueRecordingUsesLocalZoneByDefault()
{
    // A null result means TZ was unset, which differs from set but empty; the restore below
    // depends on that difference.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    // 02:30 UTC on the 9th is 23:30 on the 8th in São Paulo.
    const auto due = ScheduledDVREvaluator::dueRecording(
        {rule(ruleA, 23, 30)}, QDateTime(QDate(2025, 3, 9), QTime(2, 30), QTimeZone::utc()), {});
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    // Restored before the checks, because a failing QVERIFY returns at once and would leave the
    // changed zone to later tests.
    tzset();

    QVERIFY(due);
    QCOMPARE(due->triggerKey, "dvr::2025-03-08::" + textA);
}

NIMB_TEST_GUILESS_MAIN(TestScheduledDVRRule)
#include "tst_scheduled_dvr_rule.moc"
