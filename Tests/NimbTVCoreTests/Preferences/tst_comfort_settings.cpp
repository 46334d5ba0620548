/*
 * Checks the comfort settings from their JSON form to the values other code derives from them.
 * Decoding starts from JSON text, turned into an object by a helper, and the result is compared
 * whole with a copy of the defaults in which a row changes a few fields. Encoding is checked by a
 * round trip through bytes with each field moved off its default. The remaining tests are tables
 * for the buffer clamp, the tolerance tests for audio and video processing, the figures and raw
 * names of the enumerations, the two cycles and the English and Turkish texts. No state is shared
 * between the tests.
 */
#include "NimbJson.h"
#include "NimbTestMain.h"
#include "TVComfortSettings.h"

#include <QJsonDocument>

#include <functional>
#include <limits>

// Lets QTest columns carry whole settings values, so a row can hold the complete expected result.
Q_DECLARE_METATYPE(TVComfortSettings)
using TextOf = std::function<QString(NimbLanguage)>;
// Lets a column carry a function, so that a single test body can check texts of three different
// enumeration types.
Q_DECLARE_METATYPE(TextOf)

namespace {

// Turns fixture text into an object. Text that does not parse ends the program through qFatal, so
// a typing mistake in a row cannot pass for a decoder refusal in decodingFailures.
QJsonObject object(const char *json)
{
    const auto parsed = NimbJson::parseObject(QByteArray(json));
    if (!parsed)
        qFatal("bad fixture: %s", json);
    return *parsed;
}

// Builds an expected value from the defaults plus the given change. A row names just the fields it
// is about, and the comparison with the decoded value still catches a decoder that touches another
// field.
TVComfortSettings with(const std::function<void(TVComfortSettings &)> &change)
{
    TVComfortSettings settings = TVComfortSettings::defaults();
    change(settings);
    return settings;
}

} // namespace

// Qt Test finds the rows of a test by name, in the slot with the same name plus _data, so the two
// must be renamed together.
class TestComfortSettings : public QObject
{
    Q_OBJECT
private slots:
    void emptyObjectGivesFreshLibraryDefaults();
    void decoding_data();
    void decoding();
    void decodingFailures_data();
    void decodingFailures();
    void roundTripKeepsEveryField();
    void factoryClampsBufferMinutes_data();
    void factoryClampsBufferMinutes();
    void requiresAudioTap_data();
    void requiresAudioTap();
    void requiresVideoFilters_data();
    void requiresVideoFilters();
    void performanceProfiles_data();
    void performanceProfiles();
    void recordingQualities_data();
    void recordingQualities();
    void recordingFormats_data();
    void recordingFormats();
    void rawValuesAreExactAndOrdered();
    void sleepTimerAndLayoutCycles();
    void localizedTexts_data();
    void localizedTexts();
};

// Comparing with defaults() alone would miss a default changed by mistake, since both sides would
// change together. The literal values below hold each field in place.
void TestComfortSettings::emptyObjectGivesFreshLibraryDefaults()
{
    const auto decoded = TVComfortSettings::fromJson(QJsonObject());
    QVERIFY(decoded);
    QCOMPARE(*decoded, TVComfortSettings::defaults());

    // The defaults a fresh library starts with, field by field.
    const TVComfortSettings &s = *decoded;
    QCOMPARE(s.loudnessNormalizer, true);
    QCOMPARE(s.nightMode, false);
    QCOMPARE(s.volumeBoost, 1.0);
    QCOMPARE(s.warmTint, 0.0);
    QCOMPARE(s.brightness, 0.0);
    QCOMPARE(s.contrast, 1.0);
    QCOMPARE(s.saturation, 1.0);
    QCOMPARE(s.videoAspectFill, false);
    QCOMPARE(s.windowOpacity, 1.0);
    QCOMPARE(s.isPinnedOnTop, false);
    QCOMPARE(s.liveLikeSyncEnabled, false);
    QCOMPARE(s.sponsorBlockEnabled, true);
    QCOMPARE(s.subtitlesEnabled, true);
    QCOMPARE(s.dualSubtitlesEnabled, false);
    QCOMPARE(s.preferredPrimarySubLang, QString("tr"));
    QCOMPARE(s.preferredSecondarySubLang, QString("en"));
    QCOMPARE(s.subtitleFontSize, 22.0);
    QCOMPARE(s.radioModeGlobal, false);
    QCOMPARE(s.recordingFormat, TVRecordingFormat::mp4);
    QCOMPARE(s.recordingQuality, TVRecordingQuality::normal);
    // The folder has no default path: it is an empty optional, not an empty string.
    QVERIFY(!s.recordingFolderPath);
    QCOMPARE(s.timeshiftEnabled, true);
    QCOMPARE(s.timeshiftBufferMinutes, qint64(5));
    QCOMPARE(s.performanceProfile, TVPerformanceProfile::balanced);
    QCOMPARE(s.pauseVideoWhenMinimized, false);
    QCOMPARE(s.autoCheckUpdatesOnLaunch, true);
    QCOMPARE(s.autoUpdateChannelCatalogOnLaunch, true);
    QCOMPARE(s.autoDownloadAppUpdateOnLaunch, true);

    // Null counts as missing, for every kind of field.
    const auto nulls = TVComfortSettings::fromJson(object(R"({"loudnessNormalizer":null,"volumeBoost":null,
        "preferredPrimarySubLang":null,"recordingFormat":null,"recordingFolderPath":null,"timeshiftBufferMinutes":null})"));
    QVERIFY(nulls);
    QCOMPARE(*nulls, TVComfortSettings::defaults());
}

void TestComfortSettings::decoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<TVComfortSettings>("expected");

    // Minutes outside 1 to 30 are moved to the nearer end and not refused: 0 and -12 become 1, 31
    // becomes 30.
    QTest::newRow("minutes 0 -> 1") << QByteArray(R"({"timeshiftBufferMinutes":0})")
                                    << with([](auto &s) { s.timeshiftBufferMinutes = 1; });
    QTest::newRow("minutes negative -> 1") << QByteArray(R"({"timeshiftBufferMinutes":-12})")
                                           << with([](auto &s) { s.timeshiftBufferMinutes = 1; });
    QTest::newRow("minutes 31 -> 30") << QByteArray(R"({"timeshiftBufferMinutes":31})")
                                      << with([](auto &s) { s.timeshiftBufferMinutes = 30; });
    QTest::newRow("minutes 12 kept") << QByteArray(R"({"timeshiftBufferMinutes":12})")
                                     << with([](auto &s) { s.timeshiftBufferMinutes = 12; });
    // A whole number written with a decimal point is accepted; 2.5 is refused in
    // decodingFailures_data, because it has no exact minute count.
    QTest::newRow("minutes written as 7.0") << QByteArray(R"({"timeshiftBufferMinutes":7.0})")
                                            << with([](auto &s) { s.timeshiftBufferMinutes = 7; });
    // In a raw string \t stays two characters, so it is the JSON parser that makes the tab. Folder
    // text made of white space alone decodes to an empty optional, as if the key were missing.
    QTest::newRow("blank folder -> absent") << QByteArray(R"({"recordingFolderPath":"  \t "})")
                                            << TVComfortSettings::defaults();
    QTest::newRow("line-break folder -> absent") << QByteArray(R"({"recordingFolderPath":"\n\r\n"})")
                                                 << TVComfortSettings::defaults();
    QTest::newRow("empty folder -> absent") << QByteArray(R"({"recordingFolderPath":""})")
                                            << TVComfortSettings::defaults();
    // The blank test must not alter the path it looks at: spaces at either end are legal in file
    // names, and trimming them would point to another folder.
    QTest::newRow("padded folder kept untrimmed") << QByteArray(R"({"recordingFolderPath":"  /home/a/TV Kayıt "})")
                                                  << with([](auto &s) { s.recordingFolderPath = "  /home/a/TV Kayıt "; });
    // Unlike the minutes, opacity and boost come through as written, so code that uses them cannot
    // count on a range after decoding.
    QTest::newRow("opacity 0.1 not clamped") << QByteArray(R"({"windowOpacity":0.1})")
                                             << with([](auto &s) { s.windowOpacity = 0.1; });
    // The JSON holds a whole number, and the field is a double; both forms of number are accepted
    // for it.
    QTest::newRow("boost 7 not clamped") << QByteArray(R"({"volumeBoost":7})")
                                         << with([](auto &s) { s.volumeBoost = 7; });
    QTest::newRow("enumerations") << QByteArray(R"({"recordingFormat":"mkv","recordingQuality":"high","performanceProfile":"eco"})")
                                  << with([](auto &s) {
                                         s.recordingFormat = TVRecordingFormat::mkv;
                                         s.recordingQuality = TVRecordingQuality::high;
                                         s.performanceProfile = TVPerformanceProfile::eco;
                                     });
    QTest::newRow("switches and texts")
        << QByteArray(R"({"loudnessNormalizer":false,"autoDownloadAppUpdateOnLaunch":false,"preferredSecondarySubLang":"de","subtitleFontSize":30.5})")
        << with([](auto &s) {
               s.loudnessNormalizer = false;
               s.autoDownloadAppUpdateOnLaunch = false;
               s.preferredSecondarySubLang = "de";
               s.subtitleFontSize = 30.5;
           });
    // A key this program does not know, even with an object as its value, neither fails the
    // decoding nor stops the known key after it.
    QTest::newRow("unknown keys ignored") << QByteArray(R"({"futureSetting":{"x":1},"nightMode":true})")
                                          << with([](auto &s) { s.nightMode = true; });
}

void TestComfortSettings::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(TVComfortSettings, expected);
    QString error;
    const auto decoded = TVComfortSettings::fromJson(object(json.constData()), &error);
    // The error text is printed if decoding fails, so the log names the reason along with the row.
    QVERIFY2(decoded, qPrintable(error));
    QCOMPARE(*decoded, expected);
}

// A wrong type or an unknown enumeration name makes the whole decoding fail; it does not fall back
// to the default as null or a missing key does.
void TestComfortSettings::decodingFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("failingKey");

    // Raw names are matched by case, so MP4 is as unknown as avi.
    QTest::newRow("format in capitals") << QByteArray(R"({"recordingFormat":"MP4"})") << "recordingFormat";
    QTest::newRow("unknown container") << QByteArray(R"({"recordingFormat":"avi"})") << "recordingFormat";
    QTest::newRow("format as number") << QByteArray(R"({"recordingFormat":1})") << "recordingFormat";
    QTest::newRow("unknown quality") << QByteArray(R"({"recordingQuality":"best"})") << "recordingQuality";
    QTest::newRow("profile in title case") << QByteArray(R"({"performanceProfile":"Eco"})") << "performanceProfile";
    // Nothing is converted between JSON types: "1.5" is not read as a number, nor 1 as true in the
    // next row.
    QTest::newRow("text for a number") << QByteArray(R"({"volumeBoost":"1.5"})") << "volumeBoost";
    QTest::newRow("number for a Boolean") << QByteArray(R"({"nightMode":1})") << "nightMode";
    QTest::newRow("Boolean for a text") << QByteArray(R"({"preferredPrimarySubLang":true})") << "preferredPrimarySubLang";
    QTest::newRow("fractional minutes") << QByteArray(R"({"timeshiftBufferMinutes":2.5})") << "timeshiftBufferMinutes";
    QTest::newRow("minutes as text") << QByteArray(R"({"timeshiftBufferMinutes":"5"})") << "timeshiftBufferMinutes";
    QTest::newRow("folder as list") << QByteArray(R"({"recordingFolderPath":["/tmp"]})") << "recordingFolderPath";
    // The first two keys are valid and the last is not. The caller must get no settings at all,
    // not a partly filled value.
    QTest::newRow("late failure after good keys")
        << QByteArray(R"({"nightMode":true,"volumeBoost":2,"autoDownloadAppUpdateOnLaunch":"no"})")
        << "autoDownloadAppUpdateOnLaunch";
}

void TestComfortSettings::decodingFailures()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, failingKey);
    QString error;
    QVERIFY(!TVComfortSettings::fromJson(object(json.constData()), &error));
    // The message must name the key at fault. Its wording is left free, so it can change without
    // breaking the rows.
    QVERIFY2(error.contains(failingKey), qPrintable(error));
}

void TestComfortSettings::roundTripKeepsEveryField()
{
    // Every field away from its default, so a field the encoder or decoder skips shows.
    TVComfortSettings s;
    s.loudnessNormalizer = false;
    s.nightMode = true;
    s.volumeBoost = 2.25;
    s.warmTint = 0.3;
    s.brightness = -0.1;
    s.contrast = 1.2;
    s.saturation = 0.7;
    s.videoAspectFill = true;
    s.windowOpacity = 0.65;
    s.isPinnedOnTop = true;
    s.liveLikeSyncEnabled = true;
    s.sponsorBlockEnabled = false;
    s.subtitlesEnabled = false;
    s.dualSubtitlesEnabled = true;
    s.preferredPrimarySubLang = "de";
    s.preferredSecondarySubLang = "fr";
    s.subtitleFontSize = 31.5;
    s.radioModeGlobal = true;
    s.recordingFormat = TVRecordingFormat::ts;
    s.recordingQuality = TVRecordingQuality::low;
    s.recordingFolderPath = "/media/kayıtlar";
    s.timeshiftEnabled = false;
    s.timeshiftBufferMinutes = 17;
    s.performanceProfile = TVPerformanceProfile::high;
    s.pauseVideoWhenMinimized = true;
    s.autoCheckUpdatesOnLaunch = false;
    s.autoUpdateChannelCatalogOnLaunch = false;
    s.autoDownloadAppUpdateOnLaunch = false;

    const QJsonObject json = s.toJson();
    // The 28 keys match the 28 assignments above. A new setting changes this number, which is the
    // reminder to give it a value other than its default above.
    QCOMPARE(json.size(), 28);
    QCOMPARE(json.value("recordingFormat").toString(), QString("ts"));
    QCOMPARE(json.value("performanceProfile").toString(), QString("high"));
    QCOMPARE(json.value("timeshiftBufferMinutes").toInteger(), qint64(17));

    // Through the bytes, as the library file carries it.
    const QByteArray bytes = QJsonDocument(json).toJson();
    // Going through text also covers what an in-memory object would hide, such as fractions like
    // 0.3 and the non-ASCII letter in the folder path.
    const auto decoded = TVComfortSettings::fromJson(*NimbJson::parseObject(bytes));
    QVERIFY(decoded);
    QCOMPARE(*decoded, s);

    // An absent folder is left out, never written as null.
    s.recordingFolderPath.reset();
    // One key fewer than the 28 above, and the next check shows which one is gone.
    QCOMPARE(s.toJson().size(), 27);
    QVERIFY(!s.toJson().contains("recordingFolderPath"));
}

// The factory has to keep the same 1 to 30 range as the decoder, so settings built in code and
// settings read from JSON agree.
void TestComfortSettings::factoryClampsBufferMinutes_data()
{
    QTest::addColumn<qint64>("given");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("-3") << qint64(-3) << qint64(1);
    QTest::newRow("0") << qint64(0) << qint64(1);
    QTest::newRow("1") << qint64(1) << qint64(1);
    QTest::newRow("30") << qint64(30) << qint64(30);
    QTest::newRow("120") << qint64(120) << qint64(30);
    // The lowest qint64 cannot be negated without overflow, so this row also holds the clamp to
    // plain comparison.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << qint64(1);
}

void TestComfortSettings::factoryClampsBufferMinutes()
{
    QFETCH(qint64, given);
    QFETCH(qint64, stored);
    // C++20 wants designated initialisers in the order the fields are declared, so keep that order
    // when adding one.
    const TVComfortSettings s = TVComfortSettings::make({.nightMode = true, .timeshiftBufferMinutes = given});
    QCOMPARE(s.timeshiftBufferMinutes, stored);
    QCOMPARE(s.nightMode, true); // the other fields pass through
}

// Any one of the normaliser, night mode or a boost away from 1.0 calls for the tap. The defaults
// already do, because the normaliser starts on.
void TestComfortSettings::requiresAudioTap_data()
{
    QTest::addColumn<bool>("loudness");
    QTest::addColumn<bool>("night");
    QTest::addColumn<double>("boost");
    QTest::addColumn<bool>("expected");
    QTest::newRow("defaults: normaliser on") << true << false << 1.0 << true;
    QTest::newRow("all neutral") << false << false << 1.0 << false;
    QTest::newRow("night mode only") << false << true << 1.0 << true;
    // A difference of 0.02 from 1.0 counts and one of 0.005 does not, so the limit lies between
    // them. It stops tiny slider remainders from switching audio processing on.
    QTest::newRow("boost 1.02") << false << false << 1.02 << true;
    QTest::newRow("boost 1.005 within tolerance") << false << false << 1.005 << false;
    // The tolerance works both ways: a cut of 0.02 needs processing just as a boost of 0.02 does.
    QTest::newRow("cut 0.98") << false << false << 0.98 << true;
    QTest::newRow("cut 0.995 within tolerance") << false << false << 0.995 << false;
}

void TestComfortSettings::requiresAudioTap()
{
    QFETCH(bool, loudness);
    QFETCH(bool, night);
    QFETCH(double, boost);
    QFETCH(bool, expected);
    const TVComfortSettings s = TVComfortSettings::make(
        {.loudnessNormalizer = loudness, .nightMode = night, .volumeBoost = boost});
    QCOMPARE(s.requiresAudioTap(), expected);
}

// Each row moves at most one value off neutral, which is 0 for tint and brightness and 1 for
// contrast and saturation, so a failing row points to one condition.
void TestComfortSettings::requiresVideoFilters_data()
{
    QTest::addColumn<double>("warm");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<double>("saturation");
    QTest::addColumn<bool>("expected");
    QTest::newRow("neutral") << 0.0 << 0.0 << 1.0 << 1.0 << false;
    // Tint is tested in one direction: -0.5 is far beyond the tolerance and still needs no filter.
    QTest::newRow("cool tint -0.5 ignored") << -0.5 << 0.0 << 1.0 << 1.0 << false;
    QTest::newRow("warm tint 0.02") << 0.02 << 0.0 << 1.0 << 1.0 << true;
    QTest::newRow("warm tint 0.005") << 0.005 << 0.0 << 1.0 << 1.0 << false;
    // Brightness, unlike tint, counts below zero too, so -0.02 needs the filter.
    QTest::newRow("darker -0.02") << 0.0 << -0.02 << 1.0 << 1.0 << true;
    QTest::newRow("brighter 0.005") << 0.0 << 0.005 << 1.0 << 1.0 << false;
    QTest::newRow("contrast 0.98") << 0.0 << 0.0 << 0.98 << 1.0 << true;
    QTest::newRow("saturation 1.02") << 0.0 << 0.0 << 1.0 << 1.02 << true;
    QTest::newRow("saturation 1.005") << 0.0 << 0.0 << 1.0 << 1.005 << false;
}

void TestComfortSettings::requiresVideoFilters()
{
    QFETCH(double, warm);
    QFETCH(double, brightness);
    QFETCH(double, contrast);
    QFETCH(double, saturation);
    QFETCH(bool, expected);
    const TVComfortSettings s = TVComfortSettings::make(
        {.warmTint = warm, .brightness = brightness, .contrast = contrast, .saturation = saturation});
    QCOMPARE(s.requiresVideoFilters(), expected);
}

// The cache sizes are whole multiples of 1024 x 1024 bytes: 16,777,216 is 16 of them, 25,165,824
// is 24 and 33,554,432 is 32. The 16 and 32 appear again in the summaries of localizedTexts_data.
void TestComfortSettings::performanceProfiles_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("peakBitRate");
    QTest::addColumn<double>("liveBuffer");
    QTest::addColumn<double>("vodBuffer");
    QTest::addColumn<qint64>("imageCache");
    QTest::addColumn<qint64>("timeshiftMB");
    QTest::newRow("eco") << "eco" << 1280.0 << 720.0 << 2'500'000.0 << 2.5 << 6.0 << qint64(16'777'216) << qint64(300);
    QTest::newRow("balanced") << "balanced" << 1920.0 << 1080.0 << 6'000'000.0 << 4.0 << 10.0 << qint64(25'165'824) << qint64(600);
    // Zero stands for no limit in size and bit rate, so code that uses these figures must test for
    // 0 before treating them as a maximum.
    QTest::newRow("high: no caps") << "high" << 0.0 << 0.0 << 0.0 << 5.0 << 15.0 << qint64(33'554'432) << qint64(1200);
}

void TestComfortSettings::performanceProfiles()
{
    QFETCH(QString, raw);
    const auto profile = performanceProfileFromRaw(raw);
    QVERIFY(profile);
    // The name has to survive the way there and back, since it is what the settings JSON stores.
    QCOMPARE(rawValue(*profile), raw);
    // QTEST reads the named column itself and needs its type to match the value's, so a changed
    // return type here means changing the column too.
    QTEST(preferredMaxWidth(*profile), "width");
    QTEST(preferredMaxHeight(*profile), "height");
    QTEST(preferredPeakBitRate(*profile), "peakBitRate");
    QTEST(liveForwardBufferSeconds(*profile), "liveBuffer");
    QTEST(vodForwardBufferSeconds(*profile), "vodBuffer");
    QTEST(imageCacheLimitBytes(*profile), "imageCache");
    QTEST(timeshiftMaxCacheMB(*profile), "timeshiftMB");
}

void TestComfortSettings::recordingQualities_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<std::optional<int>>("width");
    QTest::addColumn<std::optional<int>>("video");
    QTest::addColumn<std::optional<int>>("maxRate");
    QTest::addColumn<std::optional<int>>("bufSize");
    QTest::addColumn<std::optional<int>>("audio");
    using O = std::optional<int>;
    // The buffer size is twice the video rate in both encoded qualities: 2 x 1200 = 2400 and 2 x
    // 2800 = 5600.
    QTest::newRow("low") << "low" << false << O(1280) << O(1200) << O(1600) << O(2400) << O(96);
    QTest::newRow("normal") << "normal" << false << O(1920) << O(2800) << O(3600) << O(5600) << O(128);
    // A lossless copy has nothing to encode, so its figures are empty optionals. Zero would read
    // as a real rate or width.
    QTest::newRow("high copies") << "high" << true << O() << O() << O() << O() << O();
}

void TestComfortSettings::recordingQualities()
{
    QFETCH(QString, raw);
    const auto quality = recordingQualityFromRaw(raw);
    QVERIFY(quality);
    QCOMPARE(rawValue(*quality), raw);
    QTEST(isLosslessCopy(*quality), "lossless");
    QTEST(maxWidth(*quality), "width");
    QTEST(videoBitrateKbps(*quality), "video");
    QTEST(maxRateKbps(*quality), "maxRate");
    QTEST(bufSizeKbps(*quality), "bufSize");
    QTEST(audioBitrateKbps(*quality), "audio");
}

// The ffmpeg muxer name differs from the file extension for mkv and ts, so neither can be used in
// place of the other.
void TestComfortSettings::recordingFormats_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("muxer");
    QTest::addColumn<QString>("label");
    QTest::newRow("mp4") << "mp4" << "mp4" << "mp4" << "MP4";
    QTest::newRow("mkv") << "mkv" << "mkv" << "matroska" << "MKV";
    QTest::newRow("ts") << "ts" << "ts" << "mpegts" << "TS";
}

void TestComfortSettings::recordingFormats()
{
    QFETCH(QString, raw);
    const auto format = recordingFormatFromRaw(raw);
    QVERIFY(format);
    QCOMPARE(rawValue(*format), raw);
    QTEST(fileExtension(*format), "extension");
    QTEST(ffmpegMuxer(*format), "muxer");
    QTEST(shortLabel(*format), "label");
}

void TestComfortSettings::rawValuesAreExactAndOrdered()
{
    // Some raw values are texts and the sleep timer's are numbers; going through QVariant lets one
    // lambda join both kinds.
    const auto raws = [](const auto &cases) {
        QStringList out;
        for (auto c : cases)
            out << QVariant(rawValue(c)).toString();
        return out.join(',');
    };
    QCOMPARE(raws(allPerformanceProfiles()), QString("eco,balanced,high"));
    QCOMPARE(raws(allRecordingQualities()), QString("low,normal,high"));
    QCOMPARE(raws(allRecordingFormats()), QString("mp4,mkv,ts"));
    // The values are 0 for off, then minutes, and -1 for the end of the programme. That one stands
    // last although it is the smallest, so the list is not in numeric order.
    QCOMPARE(raws(allSleepTimerPresets()), QString("0,15,30,60,-1"));
    QCOMPARE(raws(allMultiviewLayouts()), QString("single,dual,quad"));

    // Case, a leading space, an empty text and a near word are all refused: the lookup neither
    // trims nor guesses.
    for (const char *raw : {"Eco", "BALANCED", " high", "", "performance"})
        QVERIFY2(!performanceProfileFromRaw(raw), raw);
    // Muxer names are not raw values either, so "matroska" must not be taken for mkv.
    for (const char *raw : {"MKV", "Mp4", "mpegts", "matroska"})
        QVERIFY2(!recordingFormatFromRaw(raw), raw);
    for (const char *raw : {"Low", "lossless"})
        QVERIFY2(!recordingQualityFromRaw(raw), raw);
    for (const char *raw : {"QUAD", "Single", "triple"})
        QVERIFY2(!multiviewLayoutFromRaw(raw), raw);
    // 45 lies between two presets and 120 above the largest, and neither is rounded to a
    // neighbour. -2 shows that not every negative number means the end of the programme.
    for (qint64 raw : {45, -2, 1, 120})
        QVERIFY(!sleepTimerPresetFromRaw(raw));
    QCOMPARE(sleepTimerPresetFromRaw(-1), std::optional(SleepTimerPreset::endOfProgram));
    QCOMPARE(sleepTimerPresetFromRaw(0), std::optional(SleepTimerPreset::off));
}

void TestComfortSettings::sleepTimerAndLayoutCycles()
{
    QStringList sleepCycle;
    SleepTimerPreset preset = SleepTimerPreset::off;
    // There are five presets, so the sixth entry shows the step from the last one back to off. The
    // value is noted before moving on, which puts the starting preset first.
    for (int i = 0; i < 6; ++i) {
        sleepCycle << QString::number(rawValue(preset));
        preset = nextSleepTimerPreset(preset);
    }
    QCOMPARE(sleepCycle.join(','), QString("0,15,30,60,-1,0"));

    QStringList layoutCycle;
    MultiviewLayout layout = MultiviewLayout::single;
    // Three layouts and one more step, for the return to single.
    for (int i = 0; i < 4; ++i) {
        layoutCycle << QStringLiteral("%1:%2:%3").arg(rawValue(layout)).arg(maxSlots(layout)).arg(layoutLabel(layout));
        layout = nextLayout(layout);
    }
    // Each entry holds the raw name, the slot count and the label, and the label's product gives
    // the count: 2×1 is 2 slots, 2×2 is 4.
    QCOMPARE(layoutCycle.join(','), QString::fromUtf8("single:1:1×1,dual:2:2×1,quad:4:2×2,single:1:1×1"));
    QVERIFY(!layoutLabel(MultiviewLayout::quad).contains('x')); // the multiplication sign, not a letter
}

void TestComfortSettings::localizedTexts_data()
{
    QTest::addColumn<TextOf>("text");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    // Takes the text as a function of the language, so both languages of a row come from the same
    // call and differ in nothing but the argument. The literals hold Turkish letters, hence
    // fromUtf8.
    const auto row = [](const char *name, TextOf text, const char *en, const char *tr) {
        QTest::newRow(name) << text << QString::fromUtf8(en) << QString::fromUtf8(tr);
    };
    using P = TVPerformanceProfile;
    using Q = TVRecordingQuality;
    using F = TVRecordingFormat;
    row("eco title", [](NimbLanguage l) { return localizedTitle(P::eco, l); }, "Low (Eco)", "Düşük (Pil)");
    row("balanced title", [](NimbLanguage l) { return localizedTitle(P::balanced, l); }, "Normal", "Normal");
    row("high profile title", [](NimbLanguage l) { return localizedTitle(P::high, l); }, "High (4K)", "Yüksek (4K)");
    // The figures repeat those of the eco row in performanceProfiles_data: 720 lines, 2,500,000
    // bits per second and 16 MB. Turkish writes the fraction with a comma. A change to the profile
    // has to be made in these texts too.
    row("eco summary", [](NimbLanguage l) { return localizedSummary(P::eco, l); },
        "720p · 2.5 Mbps cap · 16 MB logo cache · Lowest battery/RAM",
        "720p · 2,5 Mbps sınır · 16 MB RAM önbellek · En düşük pil/CPU");
    // The 6 Mbps is the main picture's cap.
    row("balanced summary", [](NimbLanguage l) { return localizedSummary(P::balanced, l); },
        "1080p · 6 Mbps cap · Multiview 720p · Hardware decode (Default)",
        "1080p · 6 Mbps sınır · Multiview 720p · Donanım hızlandırma");
    row("high summary", [](NimbLanguage l) { return localizedSummary(P::high, l); },
        "Unlimited 1440p/4K · Full bitrate · 32 MB cache", "Sınırsız 1440p/4K · Tam bit hızı · 32 MB önbellek");
    row("low title", [](NimbLanguage l) { return localizedTitle(Q::low, l); }, "Low", "Düşük");
    row("high quality title", [](NimbLanguage l) { return localizedTitle(Q::high, l); }, "High", "Yüksek");
    // The estimate follows from the low rates in recordingQualities_data: 1200 + 96 = 1296 kbit/s,
    // times 60 and divided by 8, is about 9.7 MB a minute, shown without its fraction.
    row("low estimate", [](NimbLanguage l) { return localizedEstimate(Q::low, l); },
        "720p · ~9 MB/min · Smallest size", "720p · ~9 MB/dk · En az yer");
    // The same sum for normal: 2800 + 128 = 2928 kbit/s gives about 21.96 MB a minute, shown as
    // 21.
    row("normal estimate", [](NimbLanguage l) { return localizedEstimate(Q::normal, l); },
        "1080p · ~21 MB/min · Balanced (Default)", "1080p · ~21 MB/dk · Dengeli (Varsayılan)");
    // No size per minute is given, because a copy is as large as the stream it comes from.
    row("high estimate", [](NimbLanguage l) { return localizedEstimate(Q::high, l); },
        "Original · Lossless Copy · Max size", "Orijinal · Kayıpsız · En yüksek kalite");
    row("mp4 description", [](NimbLanguage l) { return localizedDescription(F::mp4, l); },
        "MP4 (QuickTime & Universal)", "MP4 (QuickTime & Evrensel)");
    row("mkv description", [](NimbLanguage l) { return localizedDescription(F::mkv, l); },
        "MKV (Lossless Multi-Codec)", "MKV (Kayıpsız Tüm Kodekler)");
    row("ts description", [](NimbLanguage l) { return localizedDescription(F::ts, l); },
        "TS (Raw Broadcast Stream)", "TS (Ham Canlı Yayın Akışı)");
}

void TestComfortSettings::localizedTexts()
{
    QFETCH(TextOf, text);
    // The row's function runs once for each language, so a text that ignores its argument fails
    // wherever the two columns differ; "Normal" is the same in both and cannot show it.
    QTEST(text(NimbLanguage::en), "english");
    QTEST(text(NimbLanguage::tr), "turkish");
}

NIMB_TEST_GUILESS_MAIN(TestComfortSettings)
#include "tst_comfort_settings.moc"
