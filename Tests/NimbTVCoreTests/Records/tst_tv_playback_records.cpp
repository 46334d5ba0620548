/*
 * Checks the playback records: chapters, subtitle tracks, resolved streams and sponsor segments.
 * Most tests come as a pair, a data slot that fills a table and a slot of the same name that runs
 * once per row and reads its columns with QFETCH. Chapters are covered along two paths, built
 * through make and decoded from JSON, because the two treat a negative start differently. The JSON
 * fixtures are parsed by a shared helper while the tables are built, so a decoding test receives a
 * ready object. Stream age is measured against a time the test passes in, and the last test
 * changes the current language that sponsor names follow.
 */
#include "NimbJson.h"
#include "NimbTestMain.h"
#include "TVPlaybackRecords.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// Parses fixture text while a data table is being filled. A typo in a fixture ends the program
// through qFatal, so it can't pass for a record that the decoder rightly refused. As qFatal does
// not return, the dereference below is reached with a value.
QJsonObject object(const QByteArray &json)
{
    QString error;
    const auto parsed = NimbJson::parseObject(json, &error);
    if (!parsed)
        qFatal("bad fixture JSON: %s", qPrintable(error));
    return *parsed;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Qt Test finds the table for a slot by appending _data to its name. Rename both together, or
// QFETCH finds no columns.
class TestTVPlaybackRecords : public QObject
{
    Q_OBJECT
private slots:
    void chapterMake_data();
    void chapterMake();
    void chapterDecoding_data();
    void chapterDecoding();
    void chapterRoundTrip();
    void subtitleTrackDecoding_data();
    void subtitleTrackDecoding();
    void streamFreshness_data();
    void streamFreshness();
    void sponsorCategoryNames_data();
    void sponsorCategoryNames();
    void sponsorCategoryFollowsCurrentLanguage();
};

void TestTVPlaybackRecords::chapterMake_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("storedStart");
    QTest::addColumn<double>("storedEnd");

    QTest::newRow("ordinary") << 10.0 << 20.0 << 10.0 << 20.0;
    QTest::newRow("empty chapter") << 5.0 << 5.0 << 5.0 << 5.0;
    // A start below zero is raised to 0, and the end of 10 stays because it is still later.
    QTest::newRow("negative start") << -3.0 << 10.0 << 0.0 << 10.0;
    // The start wins a conflict: 8 is raised to 12, giving an empty chapter, and the two are not
    // swapped.
    QTest::newRow("end before start") << 12.0 << 8.0 << 12.0 << 12.0;
    // Both negative: the end never falls before the raised start.
    QTest::newRow("both negative") << -5.0 << -10.0 << 0.0 << 0.0;
    // The order of the two corrections matters. The start goes from -5 to 0 first, then -1 is
    // measured against 0 and raised. Measured against the given -5, the end would pass and be
    // stored as -1.
    QTest::newRow("end between negative start and zero") << -5.0 << -1.0 << 0.0 << 0.0;
    // NaN compares false with every number, so an ordinary range check can let it through. A start
    // that is not finite has to become 0.
    QTest::newRow("NaN start") << std::nan("") << 30.0 << 0.0 << 30.0;
    QTest::newRow("infinite start") << kInf << 30.0 << 0.0 << 30.0;
    // Infinity is later than 12, so the ordering rule alone would keep it. An end that is not
    // finite falls back to the start.
    QTest::newRow("infinite end") << 12.0 << kInf << 12.0 << 12.0;
    QTest::newRow("NaN end") << 12.0 << std::nan("") << 12.0 << 12.0;
}

void TestTVPlaybackRecords::chapterMake()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, storedStart);
    QFETCH(double, storedEnd);
    const QUuid id = QUuid::createUuid();
    const TVChapter chapter = TVChapter::make(id, QStringLiteral("Giriş"), start, end);
    QCOMPARE(chapter.id, id);
    QCOMPARE(chapter.title, QStringLiteral("Giriş"));
    // QCOMPARE on doubles allows a tiny relative difference, but an expected 0 leaves no
    // tolerance, so the raised starts must be exactly zero.
    QCOMPARE(chapter.startTime, storedStart);
    QCOMPARE(chapter.endTime, storedEnd);

    // Without an id, each chapter gets a fresh one.
    const TVChapter a = TVChapter::make(QStringLiteral("A"), start, end);
    const TVChapter b = TVChapter::make(QStringLiteral("A"), start, end);
    QVERIFY(!a.id.isNull());
    QVERIFY(a.id != b.id);
    // Title and times are equal here, so the id must take part in the comparison.
    QVERIFY(a != b);
}

void TestTVPlaybackRecords::chapterDecoding_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");

    QTest::newRow("stored values") << object(R"({"id":"0C6D6F0E-9A5B-4D2F-8E1A-3B2C1D0E9F8A","title":"T","startTime":12.5,"endTime":60})")
                                   << true << 12.5 << 60.0;
    // The decoder does not raise a negative start.
    QTest::newRow("negative start kept") << object(R"({"id":"0c6d6f0e-9a5b-4d2f-8e1a-3b2c1d0e9f8a","title":"T","startTime":-4,"endTime":3})")
                                         << true << -4.0 << 3.0;
    // The end rule of make holds for decoding too: 10 is raised to the start of 30.
    QTest::newRow("end before start raised") << object(R"({"id":"0C6D6F0E-9A5B-4D2F-8E1A-3B2C1D0E9F8A","title":"T","startTime":30,"endTime":10})")
                                             << true << 30.0 << 30.0;
    QTest::newRow("unknown key ignored") << object(R"({"id":"0C6D6F0E-9A5B-4D2F-8E1A-3B2C1D0E9F8A","title":"T","startTime":0,"endTime":1,"kind":"x"})")
                                         << true << 0.0 << 1.0;
    // In the rows that fail, the two times just fill their columns; the test returns before
    // comparing them.
    QTest::newRow("missing end") << object(R"({"id":"0C6D6F0E-9A5B-4D2F-8E1A-3B2C1D0E9F8A","title":"T","startTime":0})")
                                 << false << 0.0 << 0.0;
    QTest::newRow("null title") << object(R"({"id":"0C6D6F0E-9A5B-4D2F-8E1A-3B2C1D0E9F8A","title":null,"startTime":0,"endTime":1})")
                                << false << 0.0 << 0.0;
    // An id that is not a UUID refuses the whole record. It is not replaced by a null or fresh id.
    QTest::newRow("bad uuid") << object(R"({"id":"chapter-1","title":"T","startTime":0,"endTime":1})") << false << 0.0 << 0.0;
    // The text "0" is not converted to a number, even though it would read as one.
    QTest::newRow("time as text") << object(R"({"id":"0C6D6F0E-9A5B-4D2F-8E1A-3B2C1D0E9F8A","title":"T","startTime":"0","endTime":1})")
                                  << false << 0.0 << 0.0;
}

void TestTVPlaybackRecords::chapterDecoding()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, ok);
    QFETCH(double, start);
    QFETCH(double, end);
    QString error;
    const auto chapter = TVChapter::fromJson(json, &error);
    QCOMPARE(chapter.has_value(), ok);
    if (!ok) {
        // A refusal has to come with a reason for the caller, and the return after it keeps the
        // empty optional from being dereferenced.
        QVERIFY(!error.isEmpty());
        return;
    }
    // The fixtures spell this id in both upper and lower case, and both must decode to the same
    // value.
    QCOMPARE(chapter->id, QUuid::fromString(QStringLiteral("0C6D6F0E-9A5B-4D2F-8E1A-3B2C1D0E9F8A")));
    QCOMPARE(chapter->startTime, start);
    QCOMPARE(chapter->endTime, end);
}

void TestTVPlaybackRecords::chapterRoundTrip()
{
    const TVChapter chapter = TVChapter::make(QStringLiteral("Bölüm 2"), 61.25, 300);
    const QJsonObject json = chapter.toJson();
    QCOMPARE(json.value("id").toString(), NimbJson::uuidText(chapter.id));
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order toJson
    // inserts them in. An added or dropped key fails here.
    QCOMPARE(json.keys(), QStringList({"endTime", "id", "startTime", "title"}));
    // An empty optional never equals a value, so a refused record fails this line as well as a
    // changed one.
    QCOMPARE(TVChapter::fromJson(json), chapter);

    // The fields are filled by position. Four of them are text, so a changed order in the struct
    // could still compile and put values in the wrong fields.
    const TVSubtitleTrackInfo track{"yt-auto-tr", "tr", QStringLiteral("Türkçe (otomatik)"), "http://127.0.0.1/tr.vtt", true};
    QCOMPARE(TVSubtitleTrackInfo::fromJson(track.toJson()), track);
    QCOMPARE(track.toJson().size(), 5);
}

void TestTVPlaybackRecords::subtitleTrackDecoding_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("ok");

    QTest::newRow("complete") << object(R"({"id":"en","languageCode":"en","displayName":"English","urlString":"u","isAutoGenerated":false})")
                              << true;
    // A missing flag is an error and does not default to false.
    QTest::newRow("no isAutoGenerated") << object(R"({"id":"en","languageCode":"en","displayName":"English","urlString":"u"})")
                                        << false;
    QTest::newRow("null url") << object(R"({"id":"en","languageCode":"en","displayName":"English","urlString":null,"isAutoGenerated":true})")
                              << false;
    // The number 0 is not accepted as false; the flag must be a JSON boolean.
    QTest::newRow("flag as number") << object(R"({"id":"en","languageCode":"en","displayName":"English","urlString":"u","isAutoGenerated":0})")
                                    << false;
}

void TestTVPlaybackRecords::subtitleTrackDecoding()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, ok);
    const auto track = TVSubtitleTrackInfo::fromJson(json);
    QCOMPARE(track.has_value(), ok);
    // Compares the re-encoded object with the whole input, so a field that is lost, renamed or
    // altered on the way shows up.
    if (track)
        QCOMPARE(track->toJson(), json);
}

void TestTVPlaybackRecords::streamFreshness_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("fresh");

    QTest::newRow("just resolved") << qint64(0) << true;
    // The ages are in milliseconds and the limit in seconds. Rounding 1499.9 up to 1500 would
    // wrongly make this row stale.
    QTest::newRow("1499.9 s") << qint64(1499900) << true;
    // The limit itself is excluded: an age of 1500000 ms equals 1500 s and is already stale.
    QTest::newRow("exactly 1500 s") << qint64(1500000) << false;
    QTest::newRow("later") << qint64(4000000) << false;
    // A resolve time 60 s ahead of the given time makes a negative age, which is below the limit
    // and counts as fresh.
    QTest::newRow("resolved in the future") << qint64(-60000) << true;
}

void TestTVPlaybackRecords::streamFreshness()
{
    QFETCH(qint64, ageMs);
    QFETCH(bool, fresh);
    // A fixed UTC time keeps the result independent of the machine's clock, time zone and daylight
    // saving.
    const QDateTime resolvedAt(QDate(2026, 5, 1), QTime(20, 0), QTimeZone::utc());
    const ResolvedBroadcastStream stream{"v1", QUrl("http://127.0.0.1/v1.m3u8"), "T", "C", 0, true, true, false,
                                         {{"User-Agent", "NimbTV"}}, {}, {}, resolvedAt};
    QCOMPARE(stream.isFresh(1500, resolvedAt.addMSecs(ageMs)), fresh);
    // An invalid current time gives no age to measure, so the stream counts as stale in every row.
    QVERIFY(!stream.isFresh(1500, QDateTime()));
}

void TestTVPlaybackRecords::sponsorCategoryNames_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    QTest::newRow("sponsor") << "sponsor" << "Sponsor" << "Sponsor";
    QTest::newRow("selfpromo") << "selfpromo" << "Self-Promo" << QStringLiteral("Tanıtım");
    QTest::newRow("intro") << "intro" << "Intro" << QStringLiteral("Giriş");
    QTest::newRow("outro") << "outro" << "Outro" << QStringLiteral("Kapanış");
    QTest::newRow("interaction") << "interaction" << "Reminder" << QStringLiteral("Abone Hatırlatma");
    // Matching is case-sensitive: "sponsor" has a name of its own, while "Sponsor" gets the
    // general one, as an unknown or empty category does.
    QTest::newRow("capitalised") << "Sponsor" << "Segment" << QStringLiteral("Bölüm");
    QTest::newRow("other category") << "music_offtopic" << "Segment" << QStringLiteral("Bölüm");
    QTest::newRow("empty") << "" << "Segment" << QStringLiteral("Bölüm");
}

void TestTVPlaybackRecords::sponsorCategoryNames()
{
    QFETCH(QString, category);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    const SponsorSegment segment{"s1", category, 10, 20};
    QCOMPARE(segment.localizedCategoryName(NimbLanguage::en), english);
    QCOMPARE(segment.localizedCategoryName(NimbLanguage::tr), turkish);
}

void TestTVPlaybackRecords::sponsorCategoryFollowsCurrentLanguage()
{
    const SponsorSegment segment{"s1", "outro", 10, 20};
    // The same segment is asked twice with the language changed in between, so a name fixed when
    // the segment was built would fail the second comparison.
    NimbLanguage::setCurrent(NimbLanguage::tr);
    QCOMPARE(segment.localizedCategoryName(), QStringLiteral("Kapanış"));
    NimbLanguage::setCurrent(NimbLanguage::en);
    QCOMPARE(segment.localizedCategoryName(), QStringLiteral("Outro"));
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
NIMB_TEST_GUILESS_MAIN(TestTVPlaybackRecords)
#include "tst_tv_playback_records.moc"
