/*
 * Checks multiview presets, the raw values of zap presets, schedule rules, and the choice of the
 * rule that is due at a given moment. Factories bring values into range while decoders keep them
 * as read, so both paths are tested separately. The evaluator receives rules, a moment, a zone and
 * the keys that have already fired, and returns a rule with its trigger key; rows pass such keys
 * back in to show that a rule does not fire twice on one day. The last test changes the
 * process-wide time zone and has to restore it before asserting.
 */
#include "NimbJson.h"
#include "NimbTestMain.h"
#include "TVScheduleRules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>
#include <time.h>

// Needed for the rules column of dueRule, since addColumn and QFETCH pass values through QVariant.
Q_DECLARE_METATYPE(QList<TVScheduleRule>)

namespace {

const QUuid ruleA("{AAAAAAAA-0000-4000-8000-000000000001}");
const QUuid ruleB("{BBBBBBBB-0000-4000-8000-000000000002}");
const QUuid profile("{CCCCCCCC-0000-4000-8000-000000000003}");
// The same id as ruleA in the form that export and trigger keys use: upper case, no braces.
const QString textA = "AAAAAAAA-0000-4000-8000-000000000001";
const QString textB = "BBBBBBBB-0000-4000-8000-000000000002";

// Builds an unclamped rule with a fixed profile and no channel. Going through make alone would
// turn hour 24 into 23 and hide the cases that a decoded file can produce.
TVScheduleRule rule(const QUuid &id, qint64 hour, qint64 minute, bool enabled = true)
{
    // Assigned rather than made, so decoded out-of-range values can be modelled too.
    TVScheduleRule r = TVScheduleRule::make(id, 0, 0, profile, std::nullopt, true, enabled);
    r.hour = hour;
    r.minute = minute;
    return r;
}

QDateTime at(const char *isoText, const char *zone = "Europe/Istanbul")
{
    QDateTime local = QDateTime::fromString(QString::fromLatin1(isoText), Qt::ISODate);
    // A text ending in Z already names its instant. Setting a zone on it would keep the clock
    // reading and move the instant, so 22:30Z would become 22:30 in Istanbul.
    if (QByteArray(isoText).endsWith('Z'))
        return local;
    // Keeps the date and clock time and changes just the zone they are read in, so the result does
    // not depend on the zone of the machine running the tests.
    local.setTimeZone(QTimeZone(zone));
    return local;
}

// Returns an altered copy of a fixture. The key is removed first and the patch applied after it,
// replacing existing values; an empty key or an empty patch changes nothing. Both texts must be
// valid JSON objects, because the parse results are dereferenced unchecked.
QJsonObject patched(const char *fixture, const QString &removeKey, const QByteArray &patchJson)
{
    QJsonObject object = *NimbJson::parseObject(fixture);
    object.remove(removeKey);
    if (!patchJson.isEmpty()) {
        const QJsonObject patch = *NimbJson::parseObject(patchJson);
        for (auto it = patch.begin(); it != patch.end(); ++it)
            object.insert(it.key(), it.value());
    }
    return object;
}

// The id is in lower case here, so the later check against textA proves that writing turns it into
// upper case.
const char *presetFixture = R"({"id":"aaaaaaaa-0000-4000-8000-000000000001","name":"Haberler","layout":"quad",
    "channelIDs":["BBBBBBBB-0000-4000-8000-000000000002"],"accentHex":"#FF8800"})";
// Leaves out targetChannelID, the one optional key, so the complete row also shows that a rule
// decodes without a channel.
const char *ruleFixture = R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","hour":7,"minute":5,
    "targetProfileID":"CCCCCCCC-0000-4000-8000-000000000003","enableRadioMode":true,"isEnabled":true})";

} // namespace

class TestScheduleRules : public QObject
{
    Q_OBJECT
private slots:
    void presetFactoryNormalises_data();
    void presetFactoryNormalises();
    void presetDecoding_data();
    void presetDecoding();
    void presetDecoderKeepsValuesAsRead();
    void autoZapRawValues();
    void ruleFactoryClamps_data();
    void ruleFactoryClamps();
    void ruleDecoding_data();
    void ruleDecoding();
    void ruleRoundTrip();
    void minuteOfDaySaturates();
    void dueRule_data();
    void dueRule();
    void dueRuleUsesLocalZoneByDefault();
};

void TestScheduleRules::presetFactoryNormalises_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("given");
    QTest::addColumn<QString>("storedLayout");
    QTest::addColumn<int>("stored");
    // Two corrections at once: single is stored as dual, and five ids are cut to four. The limit
    // is four for dual as well as quad, and short lists are not filled up.
    QTest::newRow("single with five ids") << "single" << 5 << "dual" << 4;
    QTest::newRow("dual may carry four") << "dual" << 4 << "dual" << 4;
    QTest::newRow("dual with six") << "dual" << 6 << "dual" << 4;
    QTest::newRow("quad with two") << "quad" << 2 << "quad" << 2;
    QTest::newRow("quad empty") << "quad" << 0 << "quad" << 0;
}

void TestScheduleRules::presetFactoryNormalises()
{
    QFETCH(QString, layout);
    QFETCH(int, given);
    QFETCH(QString, storedLayout);
    QFETCH(int, stored);
    QList<QUuid> ids;
    for (int i = 0; i < given; ++i)
        ids << QUuid::createUuid();
    const auto preset = MultiviewMosaicPreset::make(ruleA, "Spor", *multiviewLayoutFromRaw(layout), ids, "#00AAFF");
    QCOMPARE(rawValue(preset.layout), storedLayout);
    // Cutting must drop ids from the end. Random ids make a changed order or a wrong choice
    // visible.
    QCOMPARE(preset.channelIDs, ids.mid(0, stored)); // the first ones, in slot order
    QCOMPARE(preset.name, QString("Spor"));
    QCOMPARE(preset.accentHex, QString("#00AAFF"));
}

void TestScheduleRules::presetDecoding_data()
{
    QTest::addColumn<QString>("removeKey");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QString>("failingKey"); // empty: decodes

    QTest::newRow("complete") << "" << QByteArray() << "";
    for (const char *key : {"id", "name", "layout", "channelIDs", "accentHex"})
        QTest::addRow("missing %s", key) << key << QByteArray() << key;
    QTest::newRow("null name is missing") << "" << QByteArray(R"({"name":null})") << "name";
    // Layout names are matched with their case, so "Quad" fails just like an unknown name.
    QTest::newRow("layout in capitals") << "" << QByteArray(R"({"layout":"Quad"})") << "layout";
    QTest::newRow("unknown layout") << "" << QByteArray(R"({"layout":"triple"})") << "layout";
    QTest::newRow("id not a UUID") << "" << QByteArray(R"({"id":"preset-1"})") << "id";
    // One bad entry rejects the whole preset instead of being dropped from the list. An empty
    // list, two rows below, is accepted.
    QTest::newRow("channel id not a UUID") << "" << QByteArray(R"({"channelIDs":["x"]})") << "channelIDs";
    QTest::newRow("channel ids not a list") << "" << QByteArray(R"({"channelIDs":"x"})") << "channelIDs";
    QTest::newRow("empty channel list") << "" << QByteArray(R"({"channelIDs":[]})") << "";
    QTest::newRow("unknown key ignored") << "" << QByteArray(R"({"columns":3})") << "";
}

void TestScheduleRules::presetDecoding()
{
    QFETCH(QString, removeKey);
    QFETCH(QByteArray, patch);
    QFETCH(QString, failingKey);
    QString error;
    const auto preset = MultiviewMosaicPreset::fromJson(patched(presetFixture, removeKey, patch), &error);
    if (failingKey.isEmpty()) {
        QVERIFY2(preset, qPrintable(error));
        QCOMPARE(preset->id, ruleA);
        QCOMPARE(preset->layout, MultiviewLayout::quad);
    } else {
        QVERIFY(!preset);
        QVERIFY2(error.contains(failingKey), qPrintable(error));
    }
}

void TestScheduleRules::presetDecoderKeepsValuesAsRead()
{
    // Five ids with layout single is a combination that the factory would change to dual with four
    // ids. The decoder has to return it untouched.
    QJsonArray five;
    for (int i = 0; i < 5; ++i)
        five.append(NimbJson::uuidText(QUuid::createUuid()));
    const auto preset = MultiviewMosaicPreset::fromJson(
        patched(presetFixture, {}, QJsonDocument(QJsonObject{{"layout", "single"}, {"channelIDs", five}}).toJson()));
    QVERIFY(preset);
    QCOMPARE(preset->layout, MultiviewLayout::single);
    QCOMPARE(preset->channelIDs.size(), 5);

    // And back: every key written, ids as canonical upper-case text, decodes equal.
    const QJsonObject json = preset->toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and does not
    // reflect the order of writing.
    QCOMPARE(json.keys(), QStringList({"accentHex", "channelIDs", "id", "layout", "name"}));
    QCOMPARE(json.value("id").toString(), textA);
    QCOMPARE(json.value("channelIDs").toArray(), five);
    // Compares two optionals: a failed decode would be empty and therefore unequal to the preset.
    QCOMPARE(MultiviewMosaicPreset::fromJson(json), preset);
}

void TestScheduleRules::autoZapRawValues()
{
    QStringList raws;
    for (AutoZapPreset preset : allAutoZapPresets()) {
        raws << QString::number(rawValue(preset));
        QCOMPARE(autoZapPresetFromRaw(rawValue(preset)), std::optional(preset));
    }
    // Fixes both the raw values and the order of the list, with -1 last. Adding or moving a preset
    // requires a change here.
    QCOMPARE(raws.join(','), QString("0,5,10,15,30,-1"));
    // Values between or beyond the known ones are refused, not rounded to the nearest preset.
    for (qint64 raw : {1, 20, 45, 60, -5})
        QVERIFY(!autoZapPresetFromRaw(raw));
}

void TestScheduleRules::ruleFactoryClamps_data()
{
    QTest::addColumn<qint64>("hour");
    QTest::addColumn<qint64>("minute");
    QTest::addColumn<QString>("time");
    QTest::addColumn<qint64>("minuteOfDay");
    // Hour and minute are clamped separately, with no carry between them: 25 becomes 23 and -3
    // becomes 0, so the minute of the day is 23 * 60 = 1380. In the next row -1:60 becomes 00:59,
    // not 01:00.
    QTest::newRow("25:-3") << qint64(25) << qint64(-3) << "23:00" << qint64(1380);
    QTest::newRow("-1:60") << qint64(-1) << qint64(60) << "00:59" << qint64(59);
    QTest::newRow("07:05") << qint64(7) << qint64(5) << "07:05" << qint64(425);
    QTest::newRow("23:59") << qint64(23) << qint64(59) << "23:59" << qint64(1439);
    QTest::newRow("extremes") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min() << "23:00"
                              << qint64(1380);
}

void TestScheduleRules::ruleFactoryClamps()
{
    QFETCH(qint64, hour);
    QFETCH(qint64, minute);
    const QUuid channel = QUuid::createUuid();
    // The two flags differ, so exchanging them in the factory would fail the checks below.
    const auto r = TVScheduleRule::make(ruleA, hour, minute, profile, channel, true, false);
    QTEST(r.formattedTime(), "time");
    QTEST(r.minuteOfDay(), "minuteOfDay");
    QCOMPARE(r.targetChannelID, std::optional(channel));
    QCOMPARE(r.enableRadioMode, true);
    QCOMPARE(r.isEnabled, false);
}

void TestScheduleRules::ruleDecoding_data()
{
    QTest::addColumn<QString>("removeKey");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QString>("failingKey");

    QTest::newRow("complete") << "" << QByteArray() << "";
    // Lists the required keys. targetChannelID is left out because its absence is allowed, and the
    // next row shows that null counts as absent.
    for (const char *key : {"id", "hour", "minute", "targetProfileID", "enableRadioMode", "isEnabled"})
        QTest::addRow("missing %s", key) << key << QByteArray() << key;
    QTest::newRow("channel optional and null") << "" << QByteArray(R"({"targetChannelID":null})") << "";
    QTest::newRow("channel not a UUID") << "" << QByteArray(R"({"targetChannelID":"first"})") << "targetChannelID";
    QTest::newRow("hour as text") << "" << QByteArray(R"({"hour":"7"})") << "hour";
    // A fraction is refused rather than cut to 5, and in the next row 1 is not taken for true.
    QTest::newRow("fractional minute") << "" << QByteArray(R"({"minute":5.5})") << "minute";
    QTest::newRow("enabled as number") << "" << QByteArray(R"({"isEnabled":1})") << "isEnabled";
}

void TestScheduleRules::ruleDecoding()
{
    QFETCH(QString, removeKey);
    QFETCH(QByteArray, patch);
    QFETCH(QString, failingKey);
    QString error;
    const auto decoded = TVScheduleRule::fromJson(patched(ruleFixture, removeKey, patch), &error);
    if (failingKey.isEmpty()) {
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(*decoded, TVScheduleRule::make(ruleA, 7, 5, profile, std::nullopt, true, true));
    } else {
        QVERIFY(!decoded);
        QVERIFY2(error.contains(failingKey), qPrintable(error));
    }
}

void TestScheduleRules::ruleRoundTrip()
{
    // The decoder does not clamp.
    const auto wild = TVScheduleRule::fromJson(patched(ruleFixture, {}, R"({"hour":24,"minute":75})"));
    QVERIFY(wild);
    QCOMPARE(wild->hour, qint64(24));
    QCOMPARE(wild->minute, qint64(75));
    QCOMPARE(wild->formattedTime(), QString("24:75"));

    const auto withoutChannel = TVScheduleRule::make(ruleA, 6, 30, profile, std::nullopt, false, true);
    // Without a channel the key is omitted altogether, not written as null.
    QVERIFY(!withoutChannel.toJson().contains("targetChannelID"));
    QCOMPARE(TVScheduleRule::fromJson(withoutChannel.toJson()), withoutChannel);

    // ruleB merely supplies a second UUID here. Channel and profile ids differ, so mixing up the
    // two keys would be noticed.
    const auto withChannel = TVScheduleRule::make(ruleA, 6, 30, profile, ruleB, false, true);
    QCOMPARE(withChannel.toJson().value("targetChannelID").toString(), textB);
    QCOMPARE(withChannel.toJson().value("targetProfileID").toString(), profile.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(TVScheduleRule::fromJson(withChannel.toJson()), withChannel);
}

void TestScheduleRules::minuteOfDaySaturates()
{
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    // Hour times 60 does not fit in 64 bits here, so the result must stop at the limit instead of
    // wrapping to the other sign.
    QCOMPARE(rule(ruleA, highest, 0).minuteOfDay(), highest);
    QCOMPARE(rule(ruleA, lowest, 0).minuteOfDay(), lowest);
    // The product still fits, and it is adding the minute that overflows, so both steps need the
    // limit.
    QCOMPARE(rule(ruleA, highest / 60, highest).minuteOfDay(), highest);
    QCOMPARE(rule(ruleA, 0, lowest).minuteOfDay(), lowest);
    // Out-of-range values within 64 bits are simply added up: 24 * 60 + 75 = 1515, beyond the last
    // real minute, 1439.
    QCOMPARE(rule(ruleA, 24, 75).minuteOfDay(), qint64(1515));
}

void TestScheduleRules::dueRule_data()
{
    QTest::addColumn<QList<TVScheduleRule>>("rules");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("fired");
    QTest::addColumn<int>("dueIndex"); // -1: nothing due
    QTest::addColumn<QString>("key");

    const QList<TVScheduleRule> one{rule(ruleA, 7, 5)};
    const QList<TVScheduleRule> two{rule(ruleA, 7, 5), rule(ruleB, 7, 5)};
    const QByteArray ist = "Europe/Istanbul";
    // A trigger key is the local date, two colons and the rule id in upper case. The date makes a
    // key block its rule for one day.
    const QString dayA = "2026-03-07::" + textA;

    // A rule is due throughout its minute: seconds 00 and 59 both match, while 07:04:59 and
    // 07:06:00 do not. A minute that passes without a check is lost for that day.
    QTest::newRow("start of the minute") << one << at("2026-03-07T07:05:00") << ist << QStringList() << 0 << dayA;
    QTest::newRow("end of the minute") << one << at("2026-03-07T07:05:59") << ist << QStringList() << 0 << dayA;
    QTest::newRow("a second early") << one << at("2026-03-07T07:04:59") << ist << QStringList() << -1 << "";
    QTest::newRow("missed minute is not made up") << one << at("2026-03-07T07:06:00") << ist << QStringList() << -1 << "";
    QTest::newRow("already fired today") << one << at("2026-03-07T07:05:30") << ist << QStringList{dayA} << -1 << "";
    // Yesterday's key is still in the fired set but carries another date, so the rule is due
    // again.
    QTest::newRow("again the next day") << one << at("2026-03-08T07:05:10") << ist << QStringList{dayA} << 0
                                        << "2026-03-08::" + textA;
    // One call returns a single rule. With two rules for the same minute, the second comes up once
    // the key of the first is in the fired set, as the next row shows.
    QTest::newRow("first of two in list order") << two << at("2026-03-07T07:05:00") << ist << QStringList() << 0 << dayA;
    QTest::newRow("second once the first fired") << two << at("2026-03-07T07:05:40") << ist << QStringList{dayA} << 1
                                                 << "2026-03-07::" + textB;
    QTest::newRow("both fired") << two << at("2026-03-07T07:05:40") << ist
                                << QStringList{dayA, "2026-03-07::" + textB} << -1 << "";
    QTest::newRow("disabled skipped for a later rule")
        << QList<TVScheduleRule>{rule(ruleA, 7, 5, false), rule(ruleB, 7, 5)} << at("2026-03-07T07:05:00") << ist
        << QStringList() << 1 << "2026-03-07::" + textB;
    QTest::newRow("disabled alone") << QList<TVScheduleRule>{rule(ruleA, 7, 5, false)} << at("2026-03-07T07:05:00")
                                    << ist << QStringList() << -1 << "";
    // Fired keys are compared whole, so a key with a prefix does not block the rule even though it
    // ends in the same text.
    QTest::newRow("recording key does not block")
        << one << at("2026-03-07T07:05:00") << ist << QStringList{"dvr::" + dayA} << 0 << dayA;
    QTest::newRow("midnight rule belongs to the new day")
        << QList<TVScheduleRule>{rule(ruleA, 0, 0)} << at("2026-03-08T00:00:30") << ist << QStringList() << 0
        << "2026-03-08::" + textA;
    QTest::newRow("last minute of the day")
        << QList<TVScheduleRule>{rule(ruleA, 23, 59)} << at("2026-12-31T23:59:59") << ist << QStringList() << 0
        << "2026-12-31::" + textA;
    // 22:30 UTC is 01:30 on 8 March in Istanbul, three hours ahead. Both the match and the date in
    // the key follow the zone passed in, not the one the moment carries.
    QTest::newRow("UTC evening is the next local day")
        << QList<TVScheduleRule>{rule(ruleA, 1, 30)} << at("2026-03-07T22:30:00Z") << ist << QStringList() << 0
        << "2026-03-08::" + textA;
    QTest::newRow("same moment read in UTC")
        << QList<TVScheduleRule>{rule(ruleA, 1, 30)} << at("2026-03-07T22:30:00Z") << QByteArray("UTC")
        << QStringList() << -1 << "";
    // Berlin clocks jump from 02:00 to 03:00 at 01:00 UTC on this day, so that instant already
    // reads 03:00 and the rule matches at once.
    QTest::newRow("first hour after the spring change")
        << QList<TVScheduleRule>{rule(ruleA, 3, 0)} << at("2026-03-29T01:00:00Z") << QByteArray("Europe/Berlin")
        << QStringList() << 0 << "2026-03-29::" + textA;
    // The moment is midnight, so a rule for 24:00 must not be folded into 00:00 of the next day.
    QTest::newRow("decoded hour 24 never fires")
        << QList<TVScheduleRule>{rule(ruleA, 24, 0)} << at("2026-03-08T00:00:00") << ist << QStringList() << -1 << "";
    // 7 * 60 + 75 is 495, the same minute of the day as 08:15, the moment given. Comparing
    // minuteOfDay alone would therefore fire this rule by mistake.
    QTest::newRow("decoded minute 75 never fires")
        << QList<TVScheduleRule>{rule(ruleA, 7, 75)} << at("2026-03-07T08:15:00") << ist << QStringList() << -1 << "";
    QTest::newRow("invalid moment") << one << QDateTime() << ist << QStringList() << -1 << "";
    // The name is not a known zone, so the QTimeZone is invalid. The expected answer is that
    // nothing is due, rather than a fallback to another zone.
    QTest::newRow("invalid zone") << one << at("2026-03-07T07:05:00") << QByteArray("Mars/Olympus") << QStringList()
                                  << -1 << "";
    QTest::newRow("no rules") << QList<TVScheduleRule>() << at("2026-03-07T07:05:00") << ist << QStringList() << -1 << "";
}

void TestScheduleRules::dueRule()
{
    QFETCH(QList<TVScheduleRule>, rules);
    QFETCH(QDateTime, moment);
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, fired);
    QFETCH(int, dueIndex);
    QFETCH(QString, key);

    const auto due = TVScheduleEvaluator::dueRule(rules, moment, QTimeZone(zone), QSet<QString>(fired.begin(), fired.end()));
    if (dueIndex < 0) {
        // The message shows which key fired unexpectedly. The condition inside it avoids
        // dereferencing an empty result when the check passes.
        QVERIFY2(!due, due ? qPrintable(due->triggerKey) : "");
        return;
    }
    QVERIFY(due);
    QCOMPARE(due->rule, rules.at(dueIndex));
    QCOMPARE(due->triggerKey, key);
}

void TestScheduleRules::dueRuleUsesLocalZoneByDefault()
{
    // A null result means the variable was not set, which differs from set but empty; the restore
    // below relies on that difference.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    // Makes the C library read TZ again; the changed variable alone may not reach a zone that it
    // has already loaded.
    tzset();
    // No zone is named, so the local one applies: 00:00:20 UTC is 09:00:20 in Tokyo. The 09:00
    // rule is due and the 00:00 rule is not, although the moment itself is given in UTC.
    const auto due = TVScheduleEvaluator::dueRule({rule(ruleA, 9, 0)}, at("2026-03-07T00:00:20Z"), {});
    const auto notDue = TVScheduleEvaluator::dueRule({rule(ruleA, 0, 0)}, at("2026-03-07T00:00:20Z"), {});
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();

    // The checks wait until TZ is restored, because a failing QVERIFY returns from the function
    // and would leave Tokyo time set for later tests.
    QVERIFY(due);
    QCOMPARE(due->triggerKey, "2026-03-07::" + textA);
    QVERIFY(!notDue);
}

NIMB_TEST_GUILESS_MAIN(TestScheduleRules)
#include "tst_schedule_rules.moc"
