/*
 * Checks how TVChannel, TVProgram and TVChannelFilter are built, normalised, written to JSON and
 * read back, and what their derived values are. Fixtures come either from make, which fills
 * defaults and corrects out-of-range input, or from JSON text parsed by the helpers and handed to
 * fromJson. Several tests feed the result of toJson back into fromJson, so writer and reader must
 * agree on keys and spelling. Fields assigned directly bypass the corrections of make, and some
 * tests use this to reach states that make would not produce. The tests share only constant
 * fixtures.
 */
#include "NimbJson.h"
#include "NimbTestMain.h"
#include "TVChannel.h"
#include "TVGuideHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUrlQuery>

#include <cmath>
#include <limits>

namespace {

// Aborts the run when a fixture is not a JSON object. Otherwise a typing mistake in a test row
// could pass for the decoder refusing its input, and a test expecting failure would succeed for
// the wrong reason.
QJsonObject object(const QByteArray &json)
{
    QString error;
    const auto parsed = NimbJson::parseObject(json, &error);
    if (!parsed)
        qFatal("bad fixture JSON: %s", qPrintable(error));
    return *parsed;
}

// Turns an absent value into a visible marker, so a QString column can expect absence and still
// tell it from a text that is present but empty.
QString text(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("<absent>");
}

QString programId(const std::optional<TVProgram> &program)
{
    return program ? program->id : QStringLiteral("<absent>");
}

// Ids and thumbnail names carry the index, p0, p1 and so on, so a test can tell from the id which
// programme was chosen. All items share the same live flag, and a count of 0 gives an empty list.
QList<TVProgram> programs(int count, bool live = false)
{
    QList<TVProgram> out;
    for (int i = 0; i < count; ++i)
        out.append(TVProgram::make({.id = QStringLiteral("p%1").arg(i), .title = QStringLiteral("Programme %1").arg(i),
                                    .durationSeconds = 100, .isLive = live,
                                    .thumbnailURLString = QStringLiteral("https://img.example/p%1.jpg").arg(i)}));
    return out;
}

// Written in upper case on purpose of comparison with the lower-case spelling in the minimal
// channel: both must parse to the same QUuid.
const char kId[] = "6F1C2A3B-1111-4222-8333-444455556666";

// A channel object with the four required keys and `extra` spliced in.
QJsonObject channelObject(const QByteArray &extra = QByteArray())
{
    // The object stays open here so that more members can follow. A caller passes them as raw text
    // without a leading comma, for example "isFavorite":1, and object() stops the run if the
    // result does not parse.
    QByteArray json = QByteArray(R"({"id":")") + kId + R"(","channelNumber":3,"name":"Haber","queryOrURL":"haber")";
    if (!extra.isEmpty())
        json += "," + extra;
    return object(json + "}");
}

// The five keys a filter needs, with values equal to those a channel gets when its JSON has no
// filter.
const QByteArray kFullFilter = R"({"duration":"any","freshness":"any","language":"auto","quality":"hd1080","sponsorBlockEnabled":true})";

} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name ending in
// _data, if there is one, to fill its table. The name pairs must therefore be kept when a test is
// renamed. The groups below cover the channel, its programmes and its filter.
class TestTVChannel : public QObject
{
    Q_OBJECT
private slots:
    void enumerationsReadExactRawStrings();
    void minimalChannelTakesDefaults();
    void decodeFailures_data();
    void decodeFailures();
    void normalisation_data();
    void normalisation();
    void explicitSymbolAndAccentKept();
    void roundTripKeepsEveryField();
    void absentOptionalsAreNotWritten();
    void refreshTimeOutsideFourDigitYearsIsDropped();
    void programNavigation_data();
    void programNavigation();
    void liveChannel_data();
    void liveChannel();
    void flagEmoji_data();
    void flagEmoji();
    void displayThumbnail();
    void formattedNumber_data();
    void formattedNumber();

    void programDecoding_data();
    void programDecoding();
    void programDurationNormalisation_data();
    void programDurationNormalisation();
    void formattedDuration_data();
    void formattedDuration();
    void watchURL_data();
    void watchURL();

    void filterDecoding_data();
    void filterDecoding();
    void filterValues();
    void filterSearchHint_data();
    void filterSearchHint();
    void filterSearchParameter_data();
    void filterSearchParameter();
};

// Raw strings are what the JSON holds, so a changed spelling would make existing data unreadable.
// Each value has to survive the way to text and back, and the lookup is case-sensitive.
void TestTVChannel::enumerationsReadExactRawStrings()
{
    QStringList raws;
    for (TVChannelSourceKind kind : allSourceKinds()) {
        raws.append(rawValue(kind));
        QCOMPARE(sourceKindFromRaw(rawValue(kind)), kind);
        QVERIFY(!sourceKindFromRaw(rawValue(kind).toUpper()));
    }
    // One joined comparison fixes spelling, number and order of the kinds, so adding or moving one
    // has to be reflected here.
    QCOMPARE(raws.join(','), QStringLiteral("youtubeInterest,youtubeLive,youtubeHandleOrPlaylist,iptvStream,"
                                            "twitchOrExternalLive,localFolder"));
    QCOMPARE(badge(TVChannelSourceKind::youtubeInterest, NimbLanguage::tr), QStringLiteral("İLGİ"));
    QCOMPARE(badge(TVChannelSourceKind::twitchOrExternalLive, NimbLanguage::en), QStringLiteral("STREAM"));
    QCOMPARE(badge(TVChannelSourceKind::localFolder, NimbLanguage::tr), QStringLiteral("YEREL"));

    raws.clear();
    for (TVChannelHealthStatus status : allHealthStatuses()) {
        raws.append(rawValue(status));
        QCOMPARE(healthStatusFromRaw(rawValue(status)), status);
    }
    QCOMPARE(raws.join(','), QStringLiteral("unknown,checking,healthy,dead"));
    QVERIFY(!healthStatusFromRaw(QStringLiteral("Healthy")));
    QVERIFY(!sourceKindFromRaw(QString()));
}

// Shows which keys a channel can do without and what takes their place. Null in an optional key
// counts as absent, and an unknown key is ignored rather than refused, so data with additional
// keys still loads.
void TestTVChannel::minimalChannelTakesDefaults()
{
    // Only the identifying keys, a number below 1, a null optional and an unknown key.
    const auto channel = TVChannel::fromJson(object(R"({"id":"6f1c2a3b-1111-4222-8333-444455556666",
        "channelNumber":0,"name":"A","queryOrURL":"a","epgChannelID":null,"futureKey":[1,2]})"));
    QVERIFY(channel);
    QCOMPARE(channel->id, QUuid::fromString(QLatin1String(kId)));
    // The JSON holds 0; the decoder raises numbers below 1 to 1.
    QCOMPARE(channel->channelNumber, qint64(1));
    QCOMPARE(channel->sourceKind, TVChannelSourceKind::youtubeInterest);
    QCOMPARE(channel->categoryGroup, QString());
    QVERIFY(!channel->epgChannelID);
    QVERIFY(!channel->logoURLString);
    QVERIFY(!channel->countryCode);
    QVERIFY(channel->httpHeaders.isEmpty());
    QVERIFY(channel->backupStreamURLStrings.isEmpty());
    QCOMPARE(channel->filter, (TVChannelFilter{TVDurationFilter::any, TVFreshnessFilter::any, TVLanguageFilter::auto_,
                                               TVQualityPreference::hd1080, true}));
    QVERIFY(channel->programs.isEmpty());
    QCOMPARE(channel->currentProgramIndex, qint64(0));
    QVERIFY(!channel->isFavorite);
    QCOMPARE(channel->healthStatus, TVChannelHealthStatus::unknown);
    QVERIFY(!channel->lastRefreshedAt);
    QCOMPARE(channel->accentHex, QStringLiteral("#7CA4FF"));
    // The expected symbol is computed by the same helper from the decoded name and kind, so this
    // line checks that the decoder asks for it, not which symbol it is. The next channel pins
    // literal values.
    QCOMPARE(channel->symbolName, TVGuideHelper::suggestedSymbol(QStringLiteral("A"), TVChannelSourceKind::youtubeInterest));

    // Missing symbol and accent follow the decoded name, kind and number.
    const auto derived = TVChannel::fromJson(object(R"({"id":"6F1C2A3B-1111-4222-8333-444455556666",
        "channelNumber":11,"name":"Jazz","queryOrURL":"jazz","sourceKind":"youtubeHandleOrPlaylist"})"));
    QVERIFY(derived);
    QCOMPARE(derived->symbolName, QStringLiteral("music.note.tv.fill"));
    QCOMPARE(derived->accentHex, QStringLiteral("#38E8FF"));
}

// Each row breaks one thing, and the error text must mention the key concerned. A value of the
// wrong JSON type is refused, not converted: neither "3" nor 1.5 serves as a channel number, and 1
// does not serve as true.
void TestTVChannel::decodeFailures_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("errorMentions");

    QTest::newRow("missing id") << object(R"({"channelNumber":1,"name":"A","queryOrURL":"a"})") << "id";
    QTest::newRow("missing number") << object(R"({"id":"6F1C2A3B-1111-4222-8333-444455556666","name":"A","queryOrURL":"a"})")
                                    << "channelNumber";
    // Null is accepted for an optional key such as epgChannelID, but for a required one it fails
    // just like a missing key.
    QTest::newRow("null name") << object(R"({"id":"6F1C2A3B-1111-4222-8333-444455556666","channelNumber":1,"name":null,"queryOrURL":"a"})")
                               << "name";
    QTest::newRow("missing query") << object(R"({"id":"6F1C2A3B-1111-4222-8333-444455556666","channelNumber":1,"name":"A"})")
                                   << "queryOrURL";
    QTest::newRow("malformed uuid") << object(R"({"id":"6F1C2A3B-1111","channelNumber":1,"name":"A","queryOrURL":"a"})") << "id";
    QTest::newRow("number as text") << object(R"({"id":"6F1C2A3B-1111-4222-8333-444455556666","channelNumber":"3","name":"A","queryOrURL":"a"})")
                                    << "channelNumber";
    QTest::newRow("fractional number") << object(R"({"id":"6F1C2A3B-1111-4222-8333-444455556666","channelNumber":1.5,"name":"A","queryOrURL":"a"})")
                                       << "channelNumber";
    QTest::newRow("unknown source kind") << channelObject(R"("sourceKind":"youtube")") << "sourceKind";
    QTest::newRow("health in other case") << channelObject(R"("healthStatus":"Healthy")") << "healthStatus";
    QTest::newRow("favourite as number") << channelObject(R"("isFavorite":1)") << "isFavorite";
    QTest::newRow("header value not text") << channelObject(R"("httpHeaders":{"Referer":5})") << "httpHeaders";
    QTest::newRow("backup list with number") << channelObject(R"("backupStreamURLStrings":["http://a",2])")
                                             << "backupStreamURLStrings";
    // The channel may leave out its filter as a whole, but a filter that is present must be
    // complete. The missing key is then named, not merely the filter.
    QTest::newRow("filter incomplete") << channelObject(R"("filter":{"duration":"any","freshness":"any","language":"auto","quality":"hd1080"})")
                                       << "sponsorBlockEnabled";
    QTest::newRow("filter as text") << channelObject(R"("filter":"default")") << "filter";
    QTest::newRow("programs not a list") << channelObject(R"("programs":{"id":"x","title":"y"})") << "programs";
    QTest::newRow("programme not an object") << channelObject(R"("programs":["x"])") << "programs[0]";
    // The first programme is valid, so the expected index 1 shows that positions count from zero
    // and that a single bad programme makes the whole channel fail instead of being skipped.
    QTest::newRow("programme without title") << channelObject(R"("programs":[{"id":"a","title":"A"},{"id":"b"}])")
                                             << "programs[1]";
    QTest::newRow("programme with unknown kind") << channelObject(R"("programs":[{"id":"a","title":"A","sourceKind":"IPTV"}])")
                                                 << "sourceKind";
    QTest::newRow("index fractional") << channelObject(R"("currentProgramIndex":0.5)") << "currentProgramIndex";
    QTest::newRow("date not a date") << channelObject(R"("lastRefreshedAt":"yesterday")") << "lastRefreshedAt";
}

void TestTVChannel::decodeFailures()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, errorMentions);
    QString error;
    // Failure has two parts: no channel is returned, and the error text is filled through the
    // pointer. Other tests leave the pointer out, so it is optional.
    QVERIFY(!TVChannel::fromJson(json, &error));
    QVERIFY2(error.contains(errorMentions), qPrintable(error));
}

// The index is clamped into the list: with three programmes 7 becomes 2 and -3 becomes 0, and
// without programmes it is 0. Country codes are put in upper case whatever their length, as "int"
// shows. A null QString stands for no country, since the column cannot hold an optional.
void TestTVChannel::normalisation_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("programCount");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<qint64>("expectedNumber");
    QTest::addColumn<QString>("expectedCountry");
    QTest::addColumn<qint64>("expectedIndex");

    QTest::newRow("already normal") << qint64(4) << "TR" << 3 << qint64(1) << qint64(4) << "TR" << qint64(1);
    QTest::newRow("negative number") << qint64(-5) << "tr" << 0 << qint64(0) << qint64(1) << "TR" << qint64(0);
    QTest::newRow("index past end") << qint64(2) << "de" << 3 << qint64(7) << qint64(2) << "DE" << qint64(2);
    QTest::newRow("negative index") << qint64(2) << "Us" << 3 << qint64(-3) << qint64(2) << "US" << qint64(0);
    QTest::newRow("index without programmes") << qint64(2) << "int" << 0 << qint64(5) << qint64(2) << "INT" << qint64(0);
    QTest::newRow("no country") << qint64(9) << QString() << 1 << qint64(0) << qint64(9) << QString() << qint64(0);
}

void TestTVChannel::normalisation()
{
    QFETCH(qint64, number);
    QFETCH(QString, country);
    QFETCH(int, programCount);
    QFETCH(qint64, index);
    QFETCH(qint64, expectedNumber);
    QFETCH(QString, expectedCountry);
    QFETCH(qint64, expectedIndex);

    const std::optional<QString> countryCode = country.isNull() ? std::nullopt : std::optional<QString>(country);
    const std::optional<QString> expectedCountryCode =
        expectedCountry.isNull() ? std::nullopt : std::optional<QString>(expectedCountry);

    // Designated initialisers must follow the order in which the members are declared, otherwise
    // C++20 rejects the call. Members left out keep their default values.
    const TVChannel made = TVChannel::make({.id = QUuid::createUuid(), .channelNumber = number, .name = "N",
                                            .queryOrURL = "q", .countryCode = countryCode,
                                            .programs = programs(programCount), .currentProgramIndex = index});
    QCOMPARE(made.channelNumber, expectedNumber);
    QCOMPARE(made.countryCode, expectedCountryCode);
    QCOMPARE(made.currentProgramIndex, expectedIndex);
    // The accent follows the given number; a number below 1 takes the first colour.
    QCOMPARE(made.accentHex, TVGuideHelper::accentHex(number));

    // The decoder applies the same normalisation.
    QJsonObject json = made.toJson();
    // made has already been corrected, so its JSON holds normal values. The raw ones are put back
    // to give the decoder something to correct; without this the checks below would pass even if
    // it did nothing.
    json.insert("channelNumber", number);
    json.insert("currentProgramIndex", index);
    // Nothing has to be removed in the other case: a channel without a country writes no such key.
    if (countryCode)
        json.insert("countryCode", *countryCode);
    const auto decoded = TVChannel::fromJson(json);
    QVERIFY(decoded);
    QCOMPARE(decoded->channelNumber, expectedNumber);
    QCOMPARE(decoded->countryCode, expectedCountryCode);
    QCOMPARE(decoded->currentProgramIndex, expectedIndex);
}

void TestTVChannel::explicitSymbolAndAccentKept()
{
    const TVChannel channel = TVChannel::make({.id = QUuid::createUuid(), .channelNumber = 3, .name = "Space News",
                                               .queryOrURL = "q", .symbolName = QString(), .accentHex = "#000000"});
    QCOMPARE(channel.symbolName, QString()); // given (even empty) wins over the suggestion
    QCOMPARE(channel.accentHex, QStringLiteral("#000000"));

    // Same name and number as above but without symbol and accent, which proves that the given
    // values really replaced different derived ones.
    const TVChannel derived = TVChannel::make({.id = QUuid::createUuid(), .channelNumber = 3, .name = "Space News",
                                               .queryOrURL = "q"});
    QCOMPARE(derived.symbolName, QStringLiteral("sparkles"));
    QCOMPARE(derived.accentHex, QStringLiteral("#FF6B9D"));

    // Assigning later stores the value unchanged.
    TVChannel edited = derived;
    // The fields are plain data without setters. Normalisation happens in make and fromJson, so
    // code that assigns a field must keep the number, index and country code in range itself.
    edited.channelNumber = -2;
    edited.countryCode = QStringLiteral("tr");
    QCOMPARE(edited.channelNumber, qint64(-2));
    QCOMPARE(edited.countryCode, QStringLiteral("tr"));
}

// Uses values that differ from the defaults in the filter, kind, favourite flag, health and lists,
// because a key lost on the way would otherwise be replaced by an equal default and go unnoticed.
void TestTVChannel::roundTripKeepsEveryField()
{
    TVProgram program = TVProgram::make({.id = "dQw4w9WgXcQ", .title = "Kayıt", .creator = "Kanal",
                                         .durationSeconds = 212.5, .isLive = false,
                                         .thumbnailURLString = "https://i.example/t.jpg",
                                         .directStreamURLString = std::nullopt,
                                         .sourceKind = TVChannelSourceKind::youtubeHandleOrPlaylist,
                                         .httpHeaders = {{"Referer", "https://example.com/"}}});
    // make settles derived and corrected values before the comparison: "tr" is stored as "TR", and
    // symbol and accent are filled in. The index 1 is valid for two programmes and so remains
    // unchanged.
    const TVChannel channel = TVChannel::make({
        .id = QUuid::createUuid(),
        .channelNumber = 12,
        .name = "Belgesel Kuşağı",
        .sourceKind = TVChannelSourceKind::iptvStream,
        .queryOrURL = "http://127.0.0.1/live.m3u8",
        .categoryGroup = "Documentary",
        .epgChannelID = "belgesel.tr",
        .logoURLString = "",
        .countryCode = "tr",
        .httpHeaders = {{"User-Agent", "NimbTV/1.2"}, {"Referer", "http://127.0.0.1/"}},
        .backupStreamURLStrings = {"http://127.0.0.1/b1.m3u8", "http://127.0.0.1/b2.m3u8"},
        .symbolName = std::nullopt,
        .accentHex = std::nullopt,
        .filter = {TVDurationFilter::long_, TVFreshnessFilter::thisMonth, TVLanguageFilter::turkish,
                   TVQualityPreference::audioOnly, false},
        .programs = {program, programs(2).at(1)},
        .currentProgramIndex = 1,
        .isFavorite = true,
        .healthStatus = TVChannelHealthStatus::dead,
        .lastRefreshedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 15, 2), QTimeZone(3 * 3600)),
    });

    // Through the text form, as the library file stores it.
    const QByteArray bytes = QJsonDocument(channel.toJson()).toJson();
    const auto decoded = TVChannel::fromJson(*NimbJson::parseObject(bytes));
    QVERIFY(decoded);
    // QDateTime compares instants, not zones. The time given as 12:15:02 at three hours east
    // equals the 09:15:02 UTC that is read back.
    QCOMPARE(*decoded, channel);
    QCOMPARE(channel.toJson().value("id").toString(), NimbJson::uuidText(channel.id));
    // Times are written in UTC with a Z suffix, whichever zone they were given in: 12:15:02 minus
    // three hours is 09:15:02.
    QCOMPARE(channel.toJson().value("lastRefreshedAt").toString(), QStringLiteral("2026-03-01T09:15:02Z"));

    // Sub-second refresh times are kept to whole seconds.
    TVChannel precise = channel;
    // This assignment puts 750 ms into the time. Together the two comparisons below show that the
    // fraction is cut off and not rounded: the second stays 2 and does not become 3.
    precise.lastRefreshedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2, 750), QTimeZone::utc());
    const auto reread = TVChannel::fromJson(precise.toJson());
    QVERIFY(reread);
    QCOMPARE(reread->lastRefreshedAt->toMSecsSinceEpoch() % 1000, qint64(0));
    QCOMPARE(reread->lastRefreshedAt->toSecsSinceEpoch(), precise.lastRefreshedAt->toSecsSinceEpoch());
}

// An absent optional leaves its key out instead of writing null. All other keys are written even
// when they hold a default, so the stored text does not depend on the defaults the reader applies.
void TestTVChannel::absentOptionalsAreNotWritten()
{
    const TVChannel channel = TVChannel::make({.id = QUuid::createUuid(), .channelNumber = 1, .name = "A", .queryOrURL = "a",
                                               .programs = {TVProgram::make({.id = "x", .title = "X"})}});
    const QJsonObject json = channel.toJson();
    for (const char *key : {"epgChannelID", "logoURLString", "countryCode", "lastRefreshedAt"})
        QVERIFY2(!json.contains(QLatin1String(key)), key);
    const QJsonObject program = json.value("programs").toArray().at(0).toObject();
    QVERIFY(!program.contains("thumbnailURLString"));
    QVERIFY(!program.contains("directStreamURLString"));
    // Every other key is written.
    for (const char *key : {"id", "channelNumber", "name", "sourceKind", "queryOrURL", "categoryGroup", "httpHeaders",
                            "backupStreamURLStrings", "symbolName", "accentHex", "filter", "programs",
                            "currentProgramIndex", "isFavorite", "healthStatus"})
        QVERIFY2(json.contains(QLatin1String(key)), key);
    // A programme has nine fields here. Without the two absent URLs seven remain: id, title,
    // creator, durationSeconds, isLive, sourceKind and httpHeaders. The count also catches an
    // unexpected additional key.
    QCOMPARE(program.keys().size(), 7);
}

// The limit applies after conversion to UTC. 23:00 on the last day of 9999 at five hours west is
// 04:00 UTC on 1 January 10000 and is refused, while the same clock time in UTC is accepted.
void TestTVChannel::refreshTimeOutsideFourDigitYearsIsDropped()
{
    // Valid ISO text whose UTC form lands in year 10000 could never be written back
    // as a four-digit year: the reader refuses it like any other unreadable date.
    QVERIFY(!TVChannel::fromJson(channelObject(R"("lastRefreshedAt":"9999-12-31T23:00:00-05:00")")));
    const auto channel = TVChannel::fromJson(channelObject(R"("lastRefreshedAt":"9999-12-31T23:00:00Z")"));
    QVERIFY(channel);
    QVERIFY(channel->lastRefreshedAt);

    // A time assigned in code past year 9999 is left out rather than written unreadably.
    TVChannel assigned = *channel;
    // QDateTime itself can hold year 10000, so the writer has to check the range and cannot rely
    // on the value being valid.
    assigned.lastRefreshedAt = QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc());
    QVERIFY(!assigned.toJson().contains("lastRefreshedAt"));
    // Leaving the key out keeps the rest of the channel readable. Written out, such a time would
    // make the reader refuse the whole object.
    QVERIFY(TVChannel::fromJson(assigned.toJson()));

    // The last second that still fits. It has to survive being read, written and read again, so
    // reader and writer must use the same limit.
    const auto edge = TVChannel::fromJson(channelObject(R"("lastRefreshedAt":"9999-12-31T23:59:59Z")"));
    QVERIFY(edge && edge->lastRefreshedAt);
    QCOMPARE(TVChannel::fromJson(edge->toJson())->lastRefreshedAt, edge->lastRefreshedAt);
}

// Next is index + 1 and later is index + 2, both wrapping at the end: with five programmes and
// index 3 they are 4 and (3 + 2) mod 5 = 0. Each is absent when wrapping would only repeat a
// programme already named, so next needs two programmes and later needs three.
void TestTVChannel::programNavigation_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("later");

    QTest::newRow("empty") << 0 << qint64(0) << "<absent>" << "<absent>" << "<absent>";
    QTest::newRow("one") << 1 << qint64(0) << "p0" << "<absent>" << "<absent>";
    // Later would be (1 + 2) mod 2 = 1 here, the current programme itself, and is therefore
    // absent.
    QTest::newRow("two, at the end") << 2 << qint64(1) << "p1" << "p0" << "<absent>";
    QTest::newRow("three, at start") << 3 << qint64(0) << "p0" << "p1" << "p2";
    QTest::newRow("three, wraps") << 3 << qint64(2) << "p2" << "p0" << "p1";
    QTest::newRow("five, middle") << 5 << qint64(3) << "p3" << "p4" << "p0";
}

void TestTVChannel::programNavigation()
{
    QFETCH(int, count);
    QFETCH(qint64, index);
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, later);
    const TVChannel channel = TVChannel::make({.id = QUuid::createUuid(), .name = "N", .queryOrURL = "q",
                                               .programs = programs(count), .currentProgramIndex = index});
    QCOMPARE(programId(channel.currentProgram()), current);
    QCOMPARE(programId(channel.nextProgram()), next);
    QCOMPARE(programId(channel.laterProgram()), later);
}

// External live, live search and IPTV channels are live by kind, even with no programmes or with a
// programme not marked live. For a topic channel the live flag of its programmes decides.
void TestTVChannel::liveChannel_data()
{
    QTest::addColumn<TVChannelSourceKind>("kind");
    QTest::addColumn<int>("programCount");
    QTest::addColumn<bool>("programsLive");
    QTest::addColumn<bool>("expected");

    QTest::newRow("external live, no programmes") << TVChannelSourceKind::twitchOrExternalLive << 0 << false << true;
    QTest::newRow("live search") << TVChannelSourceKind::youtubeLive << 1 << false << true;
    QTest::newRow("iptv") << TVChannelSourceKind::iptvStream << 0 << false << true;
    QTest::newRow("handle, no programmes") << TVChannelSourceKind::youtubeHandleOrPlaylist << 0 << false << false;
    QTest::newRow("topic with live programme") << TVChannelSourceKind::youtubeInterest << 2 << true << true;
    QTest::newRow("topic with videos") << TVChannelSourceKind::youtubeInterest << 2 << false << false;
    QTest::newRow("local folder") << TVChannelSourceKind::localFolder << 1 << false << false;
}

void TestTVChannel::liveChannel()
{
    QFETCH(TVChannelSourceKind, kind);
    QFETCH(int, programCount);
    QFETCH(bool, programsLive);
    QFETCH(bool, expected);
    const TVChannel channel = TVChannel::make({.id = QUuid::createUuid(), .name = "N", .sourceKind = kind,
                                               .queryOrURL = "q", .programs = programs(programCount, programsLive)});
    QCOMPARE(channel.isLiveChannel(), expected);
}

// A flag is made of two regional indicator symbols, one for each letter. make puts the code in
// upper case first, so "tr" and "TR" give the same flag. Two characters that are not both letters
// give the globe, while any other length gives no emoji at all.
void TestTVChannel::flagEmoji_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    QTest::newRow("lower-case tr") << "tr" << QString::fromUtf8("🇹🇷");
    QTest::newRow("DE") << "DE" << QString::fromUtf8("🇩🇪");
    QTest::newRow("digit in pair") << "T1" << QString::fromUtf8("🌍");
    QTest::newRow("three letters") << "TUR" << "<absent>";
    QTest::newRow("one letter") << "T" << "<absent>";
    QTest::newRow("empty") << "" << "<absent>";
    // One flag is four UTF-16 units but a single character.
    QTest::newRow("flag itself") << QString::fromUtf8("🇹🇷") << "<absent>";
    QTest::newRow("no code") << QString() << "<absent>";
}

void TestTVChannel::flagEmoji()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    const TVChannel channel = TVChannel::make({.id = QUuid::createUuid(), .name = "N", .queryOrURL = "q",
                                               .countryCode = code.isNull() ? std::nullopt : std::optional(code)});
    QCOMPARE(text(channel.flagEmoji()), expected);
}

void TestTVChannel::displayThumbnail()
{
    TVChannel channel = TVChannel::make({.id = QUuid::createUuid(), .name = "N", .queryOrURL = "q",
                                         .programs = programs(3), .currentProgramIndex = 2});
    // With no logo set, the picture comes from the current programme, here index 2, and not from
    // the first in the list.
    QCOMPARE(text(channel.displayThumbnailURLString()), QStringLiteral("https://img.example/p2.jpg"));
    channel.logoURLString = QString(); // present but empty still wins
    QCOMPARE(text(channel.displayThumbnailURLString()), QString());
    channel.logoURLString.reset();
    // The index still says 2 after the list is emptied, because a direct assignment does not clamp
    // it. The lookup has to cope with an index past the end and report that there is no picture.
    channel.programs.clear();
    QVERIFY(!channel.displayThumbnailURLString());
}

// Two digits are a minimum width, not a limit. The last row exceeds the 32-bit range, so
// formatting through an int would change the number.
void TestTVChannel::formattedNumber_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1") << qint64(1) << "01";
    QTest::newRow("12") << qint64(12) << "12";
    QTest::newRow("100") << qint64(100) << "100";
    QTest::newRow("64-bit") << qint64(12345678901) << "12345678901";
}

void TestTVChannel::formattedNumber()
{
    QFETCH(qint64, number);
    QFETCH(QString, expected);
    QCOMPARE(TVChannel::make({.id = QUuid::createUuid(), .channelNumber = number}).formattedNumber(), expected);
}

// A programme needs just id and title. A negative duration is corrected to 0, but a value of the
// wrong type fails the decoding. In the failing rows the duration and creator columns are
// placeholders that are not compared.
void TestTVChannel::programDecoding_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("creator");

    QTest::newRow("minimal") << object(R"({"id":"v1","title":"T"})") << true << 0.0 << "";
    QTest::newRow("negative duration") << object(R"({"id":"v1","title":"T","durationSeconds":-3,"creator":"C"})") << true
                                       << 0.0 << "C";
    QTest::newRow("fractional duration") << object(R"({"id":"v1","title":"T","durationSeconds":90.25})") << true << 90.25 << "";
    QTest::newRow("null creator") << object(R"({"id":"v1","title":"T","creator":null})") << true << 0.0 << "";
    QTest::newRow("missing id") << object(R"({"title":"T"})") << false << 0.0 << "";
    QTest::newRow("numeric id") << object(R"({"id":7,"title":"T"})") << false << 0.0 << "";
    QTest::newRow("duration as text") << object(R"({"id":"v1","title":"T","durationSeconds":"90"})") << false << 0.0 << "";
    QTest::newRow("live as text") << object(R"({"id":"v1","title":"T","isLive":"true"})") << false << 0.0 << "";
    QTest::newRow("unknown kind") << object(R"({"id":"v1","title":"T","sourceKind":"vimeo"})") << false << 0.0 << "";
}

void TestTVChannel::programDecoding()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, ok);
    QFETCH(double, duration);
    QFETCH(QString, creator);
    const auto program = TVProgram::fromJson(json);
    QCOMPARE(program.has_value(), ok);
    // Leaves before the optional is dereferenced, since a refused programme has no fields to
    // compare.
    if (!ok)
        return;
    QCOMPARE(program->durationSeconds, duration);
    QCOMPARE(program->creator, creator);
    QCOMPARE(program->sourceKind, TVChannelSourceKind::youtubeInterest);
    QVERIFY(!program->isLive);
    // Compares two optionals, so a second decoding that failed would show up as a difference and
    // not as an access to an empty value.
    QCOMPARE(TVProgram::fromJson(program->toJson()), program);
}

// A stored duration is finite and not negative. Both infinities and NaN become 0, the value that
// formattedDuration then treats as live.
void TestTVChannel::programDurationNormalisation_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("stored");
    QTest::newRow("positive") << 12.5 << 12.5;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("negative") << -3.0 << 0.0;
    QTest::newRow("NaN") << std::nan("") << 0.0;
    QTest::newRow("+infinity") << std::numeric_limits<double>::infinity() << 0.0;
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << 0.0;
}

void TestTVChannel::programDurationNormalisation()
{
    QFETCH(double, given);
    QFETCH(double, stored);
    const TVProgram program = TVProgram::make({.id = "v", .title = "T", .durationSeconds = given});
    QCOMPARE(program.durationSeconds, stored);

    // A non-finite value assigned later is written as 0, never as JSON null.
    TVProgram assigned = program;
    // Assigning the field goes around the correction in make, so toJson meets the raw value and
    // needs its own guard: JSON has no number for NaN or infinity.
    assigned.durationSeconds = given;
    const QJsonValue written = assigned.toJson().value("durationSeconds");
    QVERIFY(written.isDouble());
    QVERIFY(std::isfinite(written.toDouble()));
    // The reader corrects the value again. For -3 the finiteness check above would accept a
    // negative number in the JSON, yet the duration read back has to be 0.
    QCOMPARE(TVProgram::fromJson(assigned.toJson())->durationSeconds, stored);
}

// A duration of 0, a set live flag or the IPTV kind gives LIVE, even when a length is known.
// Otherwise the value is rounded to whole seconds, shown as minutes and seconds, and given an hour
// field from 3600 s on.
void TestTVChannel::formattedDuration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("live");
    QTest::addColumn<TVChannelSourceKind>("kind");
    QTest::addColumn<QString>("expected");

    const auto topic = TVChannelSourceKind::youtubeInterest;
    QTest::newRow("zero") << 0.0 << false << topic << "LIVE";
    QTest::newRow("live with length") << 300.0 << true << topic << "LIVE";
    QTest::newRow("iptv with length") << 300.0 << false << TVChannelSourceKind::iptvStream << "LIVE";
    // The test for zero comes before rounding: 0.2 s is a known length and shows as 00:00, not as
    // LIVE.
    QTest::newRow("0.2 s") << 0.2 << false << topic << "00:00";
    QTest::newRow("59.5 s rounds up") << 59.5 << false << topic << "01:00";
    QTest::newRow("59.4 s rounds down") << 59.4 << false << topic << "00:59";
    // Rounding has to happen before the split into fields. 3599.5 becomes 3600 and thus 1:00:00;
    // rounding the seconds alone would give 59:60.
    QTest::newRow("3599.5 s reaches an hour") << 3599.5 << false << topic << "1:00:00";
    QTest::newRow("1:23:45") << 5025.0 << false << topic << "1:23:45";
    // Hours run on past a day: 86461 s is 24 hours, one minute and one second.
    QTest::newRow("24 h 61 s") << 86461.0 << false << topic << "24:01:01";
    QTest::newRow("local file") << 754.0 << false << TVChannelSourceKind::localFolder << "12:34";
}

void TestTVChannel::formattedDuration()
{
    QFETCH(double, seconds);
    QFETCH(bool, live);
    QFETCH(TVChannelSourceKind, kind);
    QFETCH(QString, expected);
    const TVProgram program = TVProgram::make({.id = "v", .title = "T", .durationSeconds = seconds, .isLive = live,
                                               .sourceKind = kind});
    QCOMPARE(program.formattedDuration(), expected);
}

// A usable direct stream address replaces the watch page, also for local files. If it is absent,
// empty or cannot be parsed, the address is built from the id. A null direct column means absent,
// and a null videoParameter marks the rows in which no watch page is expected.
void TestTVChannel::watchURL_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("direct");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("videoParameter");

    QTest::newRow("youtube id") << "dQw4w9WgXcQ" << QString() << "https://www.youtube.com/watch?v=dQw4w9WgXcQ"
                                << "dQw4w9WgXcQ";
    QTest::newRow("direct stream wins") << "x" << "http://127.0.0.1:8080/live.m3u8" << "http://127.0.0.1:8080/live.m3u8"
                                        << QString();
    QTest::newRow("local file") << "/v/a.mp4" << "file:///videos/a.mp4" << "file:///videos/a.mp4" << QString();
    // The blank in the host name makes QUrl reject the address, so the id is used instead.
    QTest::newRow("unparsable direct falls back") << "abc" << "http://bad host/x y" << "https://www.youtube.com/watch?v=abc"
                                                  << "abc";
    QTest::newRow("empty direct falls back") << "abc" << "" << "https://www.youtube.com/watch?v=abc" << "abc";
    // The id cannot add query items or a fragment of its own.
    QTest::newRow("id with delimiters") << "a&list=PL1#t=9" << QString()
                                        << "https://www.youtube.com/watch?v=a%26list%3DPL1%23t%3D9" << "a&list=PL1#t=9";
    QTest::newRow("id with blank") << "a b" << QString() << "https://www.youtube.com/watch?v=a%20b" << "a b";
}

void TestTVChannel::watchURL()
{
    QFETCH(QString, id);
    QFETCH(QString, direct);
    QFETCH(QString, expected);
    QFETCH(QString, videoParameter);
    const TVProgram program = TVProgram::make({.id = id, .title = "T",
                                               .directStreamURLString = direct.isNull() ? std::nullopt : std::optional(direct)});
    const QUrl url = program.watchURL();
    // The fully encoded form keeps the escapes visible. In a prettier form %20 could appear as a
    // blank and the comparison would miss how the id was escaped.
    QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
    if (!videoParameter.isNull()) {
        const QUrlQuery query(url);
        // One single item proves that the & inside an id did not start a second one. Decoding that
        // item must then return the id unchanged, so the escaping has lost nothing and was not
        // applied twice.
        QCOMPARE(query.queryItems().size(), 1);
        QCOMPARE(query.queryItemValue("v", QUrl::FullyDecoded), videoParameter);
        QVERIFY(!url.hasFragment());
    }
}

// The filter reader is stricter than the channel reader: all five keys are required, null is not
// accepted, and no default fills a gap. Raw strings must match in case, so HD1080 fails where
// hd1080 passes.
void TestTVChannel::filterDecoding_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("ok");

    QTest::newRow("all keys") << object(kFullFilter) << true;
    QTest::newRow("every non-default value")
        << object(R"({"duration":"liveOnly","freshness":"thisWeek","language":"english","quality":"audioOnly","sponsorBlockEnabled":false})")
        << true;
    QTest::newRow("no sponsorBlockEnabled")
        << object(R"({"duration":"any","freshness":"any","language":"auto","quality":"hd1080"})") << false;
    QTest::newRow("null duration")
        << object(R"({"duration":null,"freshness":"any","language":"auto","quality":"hd1080","sponsorBlockEnabled":true})")
        << false;
    QTest::newRow("quality in capitals")
        << object(R"({"duration":"any","freshness":"any","language":"auto","quality":"HD1080","sponsorBlockEnabled":true})")
        << false;
    QTest::newRow("unknown freshness")
        << object(R"({"duration":"any","freshness":"today","language":"auto","quality":"hd1080","sponsorBlockEnabled":true})")
        << false;
    QTest::newRow("switch as text")
        << object(R"({"duration":"any","freshness":"any","language":"auto","quality":"hd1080","sponsorBlockEnabled":"yes"})")
        << false;
}

void TestTVChannel::filterDecoding()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, ok);
    const auto filter = TVChannelFilter::fromJson(json);
    QCOMPARE(filter.has_value(), ok);
    if (filter) {
        // Comparing with the input shows that the writer adds no key and drops none. QJsonObject
        // does not keep insertion order, so the order of keys in the fixture does not matter.
        QCOMPARE(filter->toJson(), json);
        QCOMPARE(TVChannelFilter::fromJson(filter->toJson()), filter);
    }
}

void TestTVChannel::filterValues()
{
    QCOMPARE(maxHeight(TVQualityPreference::audioOnly), 0);
    QCOMPARE(label(TVQualityPreference::audioOnly), QStringLiteral("Radio"));
    QCOMPARE(maxHeight(TVQualityPreference::hd720), 720);
    // auto, short and long are C++ keywords, so these enumerators end in an underscore. The raw
    // strings must not carry it.
    QCOMPARE(rawValue(TVLanguageFilter::auto_), QStringLiteral("auto"));
    QCOMPARE(rawValue(TVDurationFilter::short_), QStringLiteral("short"));
    QCOMPARE(durationFilterFromRaw("long"), TVDurationFilter::long_);
    // The counts make a newly added value fail here, as a reminder that its raw string and label
    // need attention too.
    QCOMPARE(allQualityPreferences().size(), 4);
    QCOMPARE(allDurationFilters().size(), 5);
    // The value any sets no restriction and has no search parameter, which is why the function
    // returns an optional.
    QVERIFY(!youtubeSPParameter(TVDurationFilter::any));
    QVERIFY(!youtubeSPParameter(TVFreshnessFilter::any));

    TVChannelFilter a = TVChannelFilter::defaultFilter();
    TVChannelFilter b = a;
    // The switch is the last field of the filter; changing it alone must be enough to make two
    // filters unequal.
    b.sponsorBlockEnabled = false;
    QVERIFY(a != b);
}

// The language word is appended after a blank unless the search text already contains it in upper,
// lower or mixed case. The text itself is kept as typed, so "Learn ENGLISH jazz" comes back with
// its capitals.
void TestTVChannel::filterSearchHint_data()
{
    QTest::addColumn<TVLanguageFilter>("language");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("expected");

    QTest::newRow("auto adds nothing") << TVLanguageFilter::auto_ << "jazz" << "jazz";
    QTest::newRow("english appended") << TVLanguageFilter::english << "jazz" << "jazz english";
    QTest::newRow("English already there") << TVLanguageFilter::english << "Learn ENGLISH jazz" << "Learn ENGLISH jazz";
    QTest::newRow("turkish appended") << TVLanguageFilter::turkish << "haber" << QString::fromUtf8("haber türkçe");
    QTest::newRow("Türkçe already there") << TVLanguageFilter::turkish << QString::fromUtf8("Türkçe rap")
                                          << QString::fromUtf8("Türkçe rap");
}

void TestTVChannel::filterSearchHint()
{
    QFETCH(TVLanguageFilter, language);
    QFETCH(QString, search);
    QFETCH(QString, expected);
    TVChannelFilter filter;
    // The other fields keep their initial values, so the result depends on the language alone.
    filter.language = language;
    QCOMPARE(filter.searchTextWithHint(search), expected);
}

// One parameter is returned at most, never a combination. The channel kind is looked at first,
// then the duration, and the freshness counts only if the duration is any: medium with this month
// gives the value for medium. The expected strings are already percent-encoded.
void TestTVChannel::filterSearchParameter_data()
{
    QTest::addColumn<TVChannelSourceKind>("kind");
    QTest::addColumn<TVDurationFilter>("duration");
    QTest::addColumn<TVFreshnessFilter>("freshness");
    QTest::addColumn<QString>("expected");

    const auto topic = TVChannelSourceKind::youtubeInterest;
    QTest::newRow("plain search") << topic << TVDurationFilter::any << TVFreshnessFilter::any << "<absent>";
    QTest::newRow("live-only beats freshness") << topic << TVDurationFilter::liveOnly << TVFreshnessFilter::thisWeek
                                               << "EgJAAQ%3D%3D";
    QTest::newRow("short") << topic << TVDurationFilter::short_ << TVFreshnessFilter::any << "EgIYAQ%3D%3D";
    QTest::newRow("medium") << topic << TVDurationFilter::medium << TVFreshnessFilter::thisMonth << "EgIYAw%3D%3D";
    QTest::newRow("long") << topic << TVDurationFilter::long_ << TVFreshnessFilter::any << "EgIYAg%3D%3D";
    QTest::newRow("this week") << topic << TVDurationFilter::any << TVFreshnessFilter::thisWeek << "EgIIAw%3D%3D";
    QTest::newRow("this month") << topic << TVDurationFilter::any << TVFreshnessFilter::thisMonth << "EgIIBA%3D%3D";
    // A live search channel gets the same value as the live-only duration, although this filter
    // asks for long videos of this week.
    QTest::newRow("live search ignores filters") << TVChannelSourceKind::youtubeLive << TVDurationFilter::long_
                                                 << TVFreshnessFilter::thisWeek << "EgJAAQ%3D%3D";
}

void TestTVChannel::filterSearchParameter()
{
    QFETCH(TVChannelSourceKind, kind);
    QFETCH(TVDurationFilter, duration);
    QFETCH(TVFreshnessFilter, freshness);
    QFETCH(QString, expected);
    TVChannelFilter filter;
    filter.duration = duration;
    filter.freshness = freshness;
    // The kind is passed in because a filter does not know the channel it belongs to; the same
    // filter can give different parameters for two channels.
    QCOMPARE(text(filter.youtubeSearchParameter(kind)), expected);
}

// The moc output is included after this line because a class with Q_OBJECT that is defined in a
// source file needs its generated code in the same translation unit.
NIMB_TEST_GUILESS_MAIN(TestTVChannel)
#include "tst_tv_channel.moc"
