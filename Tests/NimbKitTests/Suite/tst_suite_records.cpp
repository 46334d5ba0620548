// The live-status records, the live activity tile and the virtual-memory
// summary: what the initialisers hold, what decoding stores and refuses, the
// JSON layout, the freshness test against live and reaped processes, and the
// summary's totals, percentages and texts.

#include "NimbBravaLiveStatus.h"
#include "NimbCadraLiveStatus.h"
#include "NimbLiveActivityTile.h"
#include "NimbMardelLiveStatus.h"
#include "NimbSkarnLiveStatus.h"
#include "NimbSolenLiveStatus.h"
#include "NimbSuiteFreshness.h"
#include "NimbTelvoLiveStatus.h"
#include "NimbTestMain.h"
#include "NimbVarroLiveStatus.h"
#include "NimbVirtualMemorySummary.h"

#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <unistd.h>

namespace {

// Whole seconds in UTC, because the JSON date form has no fraction; a fraction here would make the
// round trips below unequal.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-01T09:15:02Z"), Qt::ISODate);

// Text that does not parse, or whose top level is not an object, gives an empty object. A literal
// used in a refusal row must therefore be well-formed JSON, or the row is refused for its missing
// keys instead of for the defect it names.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

NimbVarroOffloadLiveProgress progress()
{
    // The values lie within the initialiser's bounds (2 of 4 steps, fraction 0.42), so make passes
    // them through and a round trip can be compared field by field.
    return NimbVarroOffloadLiveProgress::make({.timestamp = kNow, .isRunning = true, .stepIndex = 2, .totalSteps = 4,
                                               .fractionCompleted = 0.42, .phaseTitleEN = "Freeze idle apps",
                                               .phaseTitleTR = "Pasifleri dondur", .detailEN = "3 apps",
                                               .detailTR = "3 uygulama", .allocatedBytes = 1'200'000'000,
                                               .targetBytes = 4'000'000'000, .frozenAppNames = {"Mail", "Notes"},
                                               .livePressure = "warning"});
}

NimbVarroLiveStatus varro()
{
    // Filled as a plain aggregate, with no holds applied. The used share agrees with the byte
    // counts, 9 of 16 GB being 56.25 percent, and the pool's virtual size (2 GB) differs from its
    // size on disk (0.5 GB) so that the derived members cannot be mixed up unnoticed.
    return {.timestamp = kNow, .senderPID = qint32(::getpid()), .physicalTotalBytes = 16'000'000'000,
            .physicalUsedBytes = 9'000'000'000, .compressedBytes = 500'000'000, .usedPercent = 56.25,
            .swapTotalBytes = 2'000'000'000, .swapUsedBytes = 1'500'000'000, .swapFileCount = 2,
            .swapEncrypted = true, .pressureLevel = "normal", .healthScore = 87, .activeDiskPoolCount = 1,
            .diskPoolVirtualBytes = 2'000'000'000, .diskPoolActualDiskBytes = 500'000'000,
            .diskPoolNames = {"pool-a"}, .frozenAppCount = 2, .frozenPIDs = {4242, 4343},
            .reclaimedFromFrozenBytes = 1500, .offloadProgress = progress()};
}

NimbTelvoLiveStatus telvo()
{
    // The processor temperature and the wattage are absent while the other two temperatures differ
    // (52 and 48). The tests for left-out keys and for the headline temperature both rest on this
    // choice.
    return {.timestamp = kNow, .senderPID = 77, .cpuTotalPercent = 12.5, .gpuTotalPercent = 3,
            .memoryUsedPercent = 61, .swapUsedBytes = 0, .cpuTempCelsius = std::nullopt,
            .gpuTempCelsius = 52.0, .socTempCelsius = 48.0, .fanMaxRPM = 1800, .systemWatts = std::nullopt,
            .healthScore = 91, .thermalState = "nominal", .nvmeHealthPercent = 99};
}

NimbSkarnLiveStatus skarn()
{
    // The focus profile name is absent, so its key is the one missing from the written order; the
    // zero counts beside it must still be written.
    return {.timestamp = kNow, .senderPID = 78, .totalProcessCount = 412, .unresponsiveCount = 1,
            .problematicCount = 2, .unresponsiveAppNames = {"Pages"}, .memoryLeakCount = 0,
            .autoFrozenPIDs = {900}, .activeFocusProfileName = std::nullopt, .reclaimedFocusBytes = 0,
            .listeningPortCount = 7};
}

NimbBravaLiveStatus brava()
{
    const auto channel = [](const char *name, bool playing, bool muted) {
        return NimbBravaAudioAppItem::make({.id = name, .bundleID = QStringLiteral("org.example.") + name,
                                            .appName = name, .isPlayingAudio = playing, .isMuted = muted,
                                            .volume = 1, .rmsLevel = 0.25f});
    };
    // The four channels cover each pairing of playing and muted. Only "a" is playing and audible,
    // while "b" and "c" are muted, which gives the counts 1 and 2 expected later.
    return NimbBravaLiveStatus::make({.timestamp = kNow, .senderPID = 79, .masterVolume = 0.8,
                                      .outputDeviceName = "Speakers",
                                      .channels = {channel("a", true, false), channel("b", true, true),
                                                   channel("c", false, true), channel("d", false, false)}});
}

NimbCadraLiveStatus cadra()
{
    return NimbCadraLiveStatus::make({.timestamp = kNow, .senderPID = 80, .title = "Song", .artist = "Band",
                                      .album = "Album", .qualityBadge = "FLAC", .isPlaying = true,
                                      .elapsedSeconds = 30, .durationSeconds = 120, .volume = 0.5});
}

NimbLiveActivityTile tile()
{
    // The three empty options are, in order, the secondary metric, the progress and the symbol
    // name. The first two stay absent, but make fills the symbol from the application, here
    // "timer".
    return NimbLiveActivityTile::make(NimbSuiteApp::nimbSolen, kNow, 81, "Focus", "Odak", "18:20", std::nullopt,
                                      std::nullopt, std::nullopt, NimbLiveActivityTile::Tone::active, 3);
}

// A record written and read back through its JSON form.
template <typename T>
std::optional<T> roundTrip(const T &record)
{
    // The record passes through real JSON text and not just an object in memory, so number and
    // date formatting are covered too. A record that cannot be written and one that cannot be read
    // back both give an empty optional, which never equals a record and so fails the comparison.
    const auto json = record.toJson();
    if (!json)
        return std::nullopt;
    return T::fromJson(object(*json));
}

// The keys of a JSON object's text in the order written.
QStringList keysInOrder(const QByteArray &json)
{
    // The text is scanned by hand because QJsonObject sorts its keys and would lose the written
    // order. Braces and brackets found outside strings set the depth, so only strings directly
    // inside the outermost object can be taken as keys.
    QStringList keys;
    int depth = 0;
    bool inString = false;
    QString current;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            // The escaped character is skipped along with its backslash, so an escaped quote does
            // not end the string. Both are also dropped from the collected text, so a key
            // containing escapes would be reported without them.
            if (c == '\\') {
                ++i;
                continue;
            }
            if (c == '"') {
                inString = false;
                // A key is a string at depth 1 followed at once by a colon, which tells it from a
                // string value and relies on compact JSON with no space before the colon. At the
                // end of the text mid returns an empty array, so looking ahead stays within
                // bounds.
                if (depth == 1 && json.mid(i + 1, 1) == ":")
                    keys << current;
            } else {
                current += QLatin1Char(c);
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            current.clear();
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

} // namespace

// Qt Test runs the private slots one by one and calls a slot ending in _data first to fill the
// table for its namesake. The class has no fields: each test builds its own records from the
// helpers above, so edits in one cannot reach another.
class TestSuiteRecords : public QObject
{
    Q_OBJECT
private slots:
    void recordsRoundTrip();
    void fieldsAreWrittenInOrder();
    void optionalFieldsAreLeftOut();
    void initialisersHoldTheirFields();
    void decodingStoresWhatItReads();
    void decodingRefuses_data();
    void decodingRefuses();
    void focusAndTaskDefaults();
    void nonFiniteNumbersCannotBeWritten();
    void derivedRecordMembers();
    void freshness_data();
    void freshness();
    void freshnessFollowsTheWritersProcess();
    void summaryFigures_data();
    void summaryFigures();
    void summaryTokens_data();
    void summaryTokens();
    void summaryEqualityIsFieldByField();
};

void TestSuiteRecords::recordsRoundTrip()
{
    QCOMPARE(roundTrip(varro()), varro());
    QCOMPARE(roundTrip(telvo()), telvo());
    QCOMPARE(roundTrip(skarn()), skarn());
    QCOMPARE(roundTrip(brava()), brava());
    QCOMPARE(roundTrip(cadra()), cadra());
    QCOMPARE(roundTrip(tile()), tile());
    NimbSolenLiveStatus solen = NimbSolenLiveStatus::make({.timestamp = kNow, .senderPID = 5, .isRunning = true,
                                                           .remainingSeconds = 600, .activeTaskTitle = "Write"});
    QCOMPARE(roundTrip(solen), solen);
    // The frame is a nested optional object; setting one of the two also checks that the other
    // comes back absent.
    NimbMardelLiveStatus mardel = NimbMardelLiveStatus::make(
        {.timestamp = kNow, .senderPID = 6, .openTodayCount = 4, .miniPanelFrame = NimbScreenRect{10, 20, 300, 200}});
    QCOMPARE(roundTrip(mardel), mardel);
    // Through the whole-second dates, a fraction of a second is lost.
    NimbCadraLiveStatus fractional = cadra();
    // The fraction is set after make and is dropped when the date is written: 09:15:02.250 comes
    // back as 09:15:02.
    fractional.timestamp = kNow.addMSecs(250);
    QVERIFY(roundTrip(fractional) != fractional);
    // The inequality above would also hold for an empty result, so this comparison is what shows
    // that the record was decoded and lost just its 250 ms.
    QCOMPARE(roundTrip(fractional)->timestamp, kNow);
}

void TestSuiteRecords::fieldsAreWrittenInOrder()
{
    // The absent profile name leaves no placeholder: autoFrozenPIDs is followed directly by
    // reclaimedFocusBytes. A new field, or a changed order in the writer, has to be matched here.
    QCOMPARE(keysInOrder(*skarn().toJson()),
             (QStringList{"timestamp", "senderPID", "totalProcessCount", "unresponsiveCount", "problematicCount",
                          "unresponsiveAppNames", "memoryLeakCount", "autoFrozenPIDs", "reclaimedFocusBytes",
                          "listeningPortCount"}));
    const QStringList varroKeys = keysInOrder(*varro().toJson());
    // The sample sets 20 fields and the remaining 7 are written with their defaults. The nested
    // progress object counts as one key, since its own keys lie at depth 2.
    QCOMPARE(varroKeys.size(), 27);
    QCOMPARE(varroKeys.first(), QStringLiteral("timestamp"));
    QCOMPARE(varroKeys.last(), QStringLiteral("offloadProgress"));
    QCOMPARE(object(*varro().toJson()).value("timestamp").toString(), QStringLiteral("2026-03-01T09:15:02Z"));
}

void TestSuiteRecords::optionalFieldsAreLeftOut()
{
    QVERIFY(!object(*skarn().toJson()).contains("activeFocusProfileName"));
    const QJsonObject t = object(*tile().toJson());
    QVERIFY(!t.contains("secondaryMetric") && !t.contains("progress"));
    QCOMPARE(t.value("symbolName").toString(), QStringLiteral("timer"));
    QCOMPARE(t.value("tone").toString(), QStringLiteral("active"));
    const QJsonObject m = object(*telvo().toJson());
    QVERIFY(!m.contains("cpuTempCelsius") && !m.contains("systemWatts") && m.contains("gpuTempCelsius"));
    // Zero, false and empty are written all the same.
    NimbVarroLiveStatus empty{.timestamp = kNow};
    // One key fewer than the 27 of the full sample: only the offload progress, which is optional,
    // is left out. The types are checked as well, so an empty list must stay an array and false
    // must stay a bool.
    const QJsonObject e = object(*empty.toJson());
    QCOMPARE(e.size(), 26);
    QVERIFY(e.value("diskPoolNames").isArray() && e.value("swapEncrypted").isBool());
}

void TestSuiteRecords::initialisersHoldTheirFields()
{
    const auto p = [](qint64 steps, double fraction) {
        return NimbVarroOffloadLiveProgress::make({.totalSteps = steps, .fractionCompleted = fraction});
    };
    // The step total has a floor of 1, so both 0 and -3 become 1, and the fraction is held to 0
    // through 1.
    QCOMPARE(p(0, 0.5).totalSteps, 1);
    QCOMPARE(p(-3, 0.5).totalSteps, 1);
    QCOMPARE(p(4, 1.7).fractionCompleted, 1.0);
    QCOMPARE(p(4, -0.2).fractionCompleted, 0.0);
    // A fraction that is not a number falls to the lower bound. The bounds treat such input
    // differently from field to field, so each case is pinned separately.
    QCOMPARE(p(4, std::nan("")).fractionCompleted, 0.0);
    const auto channel = [](double volume, float rms) {
        return NimbBravaAudioAppItem::make({.volume = volume, .rmsLevel = rms});
    };
    QCOMPARE(channel(2.5, 0).volume, 2.0);
    QCOMPARE(channel(-1, 0).volume, 0.0);
    // Here the same input ends at the upper bound, 2, because every comparison with it is false
    // and the outcome depends on how the hold is written. The master volume likewise goes to 1,
    // while the music volume further down goes to 0; one shared clamp for all of them would break
    // some of these lines.
    QCOMPARE(channel(std::nan(""), 0).volume, 2.0);
    QCOMPARE(channel(1, -0.1f).rmsLevel, 0.0f);
    QCOMPARE(channel(1, std::nanf("")).rmsLevel, 0.0f);
    QCOMPARE(NimbBravaLiveStatus::make({.masterVolume = 1.3}).masterVolume, 1.0);
    QCOMPARE(NimbBravaLiveStatus::make({.masterVolume = std::nan("")}).masterVolume, 1.0);
    QCOMPARE(NimbBravaLiveStatus::make({.masterVolume = -0.3}).masterVolume, 0.0);
    const NimbCadraLiveStatus music = NimbCadraLiveStatus::make({.elapsedSeconds = -4, .durationSeconds = std::nan(""),
                                                                 .volume = 1.2});
    QCOMPARE(music.elapsedSeconds, 0.0);
    QCOMPARE(music.durationSeconds, 0.0);
    QCOMPARE(music.volume, 1.0);
    QCOMPARE(NimbCadraLiveStatus::make({.volume = std::nan("")}).volume, 0.0);
    // Each field has its own floor: the total becomes 1 where the others become 0, and the score
    // also has a ceiling, so 150 becomes 100.
    const NimbSolenLiveStatus focus = NimbSolenLiveStatus::make(
        {.remainingSeconds = -5, .totalSeconds = 0, .lockedAppsCount = -1, .focusScorePercent = 150,
         .currentStreakDays = -2, .todayProductiveSeconds = -9});
    QCOMPARE(focus.remainingSeconds, 0);
    QCOMPARE(focus.totalSeconds, 1);
    QCOMPARE(focus.lockedAppsCount, 0);
    QCOMPARE(focus.focusScorePercent, 100);
    QCOMPARE(focus.currentStreakDays, 0);
    QCOMPARE(focus.todayProductiveSeconds, 0.0);
    QCOMPARE(NimbSolenLiveStatus::make({.focusScorePercent = -3}).focusScorePercent, 0);
    // The minute fields have floors above zero: a capacity of 10 is raised to 30 and a task length
    // of 1 to 5.
    const NimbMardelLiveStatus tasks = NimbMardelLiveStatus::make(
        {.overdueCount = -1, .dailyCapacityMinutes = 10, .nextBestTaskMinutes = 1});
    QCOMPARE(tasks.overdueCount, 0);
    QCOMPARE(tasks.dailyCapacityMinutes, 30);
    QCOMPARE(tasks.nextBestTaskMinutes, 5);
    QCOMPARE(NimbScreenRect::make(5, 6, -10, std::nan("")), (NimbScreenRect{5, 6, 0, 0}));
    // A negative width is cut to 0 and the origin stays put. The rectangle is not normalised,
    // which would have moved x from 5 to -5 and made the width 10.
    QCOMPARE(NimbScreenRect::make(QRectF(5, 6, -10, 4)), (NimbScreenRect{5, 6, 0, 4}));
    // Passes a symbol name explicitly and returns the stored progress, which is an optional; a
    // present value is held to 0 through 1.
    const auto tileProgress = [](double value) {
        return NimbLiveActivityTile::make(NimbSuiteApp::nimbVarro, kNow, 1, "", "", "", std::nullopt, value,
                                          QStringLiteral("bolt.fill"), NimbLiveActivityTile::Tone::neutral, 0)
            .progress;
    };
    QCOMPARE(tileProgress(1.7), 1.0);
    QCOMPARE(tileProgress(-0.2), 0.0);
    QCOMPARE(tile().symbolName, QStringLiteral("timer"));
}

void TestSuiteRecords::decodingStoresWhatItReads()
{
    QJsonObject p = object(*progress().toJson());
    // Out-of-range values are put into valid JSON to show that decoding does not go through make:
    // a total of 0 and a fraction of 1.7 come back as read, where the initialiser would give 1 and
    // 1.0.
    p["totalSteps"] = 0;
    p["fractionCompleted"] = 1.7;
    const auto decoded = NimbVarroOffloadLiveProgress::fromJson(p);
    QVERIFY(decoded);
    QCOMPARE(decoded->totalSteps, 0);
    QCOMPARE(decoded->fractionCompleted, 1.7);
    QJsonObject t = object(*tile().toJson());
    t["progress"] = 1.7;
    QCOMPARE(NimbLiveActivityTile::fromJson(t)->progress, 1.7);
    QJsonObject frame{{"x", 1}, {"y", 2}, {"width", -30}, {"height", 4}};
    QCOMPARE(NimbScreenRect::fromJson(frame)->width, -30.0);
    // The frame keeps its negative width inside the enclosing record too, although that record's
    // own minute fields are held on decoding, as the defaults test shows.
    QJsonObject mardel = object(*NimbMardelLiveStatus{.timestamp = kNow, .senderPID = 6}.toJson());
    mardel["studioWindowFrame"] = frame;
    QCOMPARE(NimbMardelLiveStatus::fromJson(mardel)->studioWindowFrame->width, -30.0);
    QJsonObject channel = object(*brava().channels.first().toJson());
    channel["volume"] = 2.5;
    QCOMPARE(NimbBravaAudioAppItem::fromJson(channel)->volume, 2.5);
    // Unknown keys are ignored; a status without its optional progress decodes.
    QJsonObject status = object(*varro().toJson());
    status.remove("offloadProgress");
    status["futureField"] = "x";
    const auto withoutProgress = NimbVarroLiveStatus::fromJson(status);
    QVERIFY(withoutProgress && !withoutProgress->offloadProgress);
}

void TestSuiteRecords::decodingRefuses_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("json");
    // Starts from a record that decodes and applies one edit, so a refusal can be put down to that
    // edit alone.
    const auto edited = [](QByteArray json, const std::function<void(QJsonObject &)> &edit) {
        QJsonObject o = object(json);
        edit(o);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    const QByteArray v = *varro().toJson();
    QTest::newRow("memory status without health score")
        << "varro" << edited(v, [](QJsonObject &o) { o.remove("healthScore"); });
    QTest::newRow("nested progress without pressure") << "varro" << edited(v, [](QJsonObject &o) {
        // The nested object is a copy, so the edited version has to be stored back or the row
        // would test an unchanged record. Although the progress as a whole may be absent, a
        // present but incomplete one refuses the whole status.
        QJsonObject p = o.value("offloadProgress").toObject();
        p.remove("livePressure");
        o["offloadProgress"] = p;
    });
    QTest::newRow("fraction for an integer") << "varro" << edited(v, [](QJsonObject &o) { o["swapFileCount"] = 1.5; });
    QTest::newRow("number for a bool") << "varro" << edited(v, [](QJsonObject &o) { o["swapEncrypted"] = 1; });
    // The key stays present with a JSON null, which is a different case from the removed key in
    // the first row.
    QTest::newRow("null for a required key") << "varro" << edited(v, [](QJsonObject &o) { o["pressureLevel"] = QJsonValue(); });
    // This is 2 to the power 32, which would become process 0 if it were cut to 32 bits.
    QTest::newRow("process id beyond 32 bits")
        << "varro" << edited(v, [](QJsonObject &o) { o["senderPID"] = 4294967296.0; });
    // 3000000000 would fit an unsigned 32-bit number but exceeds the signed limit of 2147483647.
    // One such element refuses the record; it is not skipped.
    QTest::newRow("frozen process beyond 32 bits")
        << "varro" << edited(v, [](QJsonObject &o) { o["frozenPIDs"] = QJsonArray{1, 3000000000.0}; });
    QTest::newRow("date in another form")
        << "varro" << edited(v, [](QJsonObject &o) { o["timestamp"] = "2026-03-01 09:15:02"; });
    // The fraction is refused and not rounded, so the reader accepts only the whole-second form
    // that the writer produces.
    QTest::newRow("date with a fraction")
        << "varro" << edited(v, [](QJsonObject &o) { o["timestamp"] = "2026-03-01T09:15:02.5Z"; });
    // This field may be missing, but when present it must be a number; a wrong type is not treated
    // as absent.
    QTest::newRow("text for a temperature")
        << "telvo" << edited(*telvo().toJson(), [](QJsonObject &o) { o["cpuTempCelsius"] = "hot"; });
    // One defective channel out of four refuses the whole mixer status, with the array and its
    // element copied out and stored back as above.
    QTest::newRow("mixer channel without volume") << "brava" << edited(*brava().toJson(), [](QJsonObject &o) {
        QJsonArray channels = o.value("channels").toArray();
        QJsonObject first = channels.first().toObject();
        first.remove("volume");
        channels[0] = first;
        o["channels"] = channels;
    });
    QTest::newRow("tone with a capital") << "tile" << edited(*tile().toJson(), [](QJsonObject &o) { o["tone"] = "Warning"; });
    QTest::newRow("tile of no suite application")
        << "tile" << edited(*tile().toJson(), [](QJsonObject &o) { o["app"] = "NimbNothing"; });
    // Missing focus fields take defaults, but a present one of the wrong type is still refused.
    // The next row shows that the sender has no default.
    QTest::newRow("focus running as text") << "solen" << QByteArray(R"({"timestamp":"2026-03-01T09:15:02Z",)"
                                                                    R"("senderPID":5,"isRunning":"yes"})");
    QTest::newRow("focus without sender") << "solen" << QByteArray(R"({"timestamp":"2026-03-01T09:15:02Z"})");
    QTest::newRow("frame without height") << "mardel" << QByteArray(R"({"timestamp":"2026-03-01T09:15:02Z",)"
                                                                    R"("senderPID":5,"miniPanelFrame":{"x":1,"y":2,"width":3}})");
}

void TestSuiteRecords::decodingRefuses()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, json);
    const QJsonObject o = object(json);
    QString error;
    // Starts as true so that a row with a type name not listed below fails the test instead of
    // passing without decoding anything.
    bool decoded = true;
    if (type == "varro")
        decoded = NimbVarroLiveStatus::fromJson(o, &error).has_value();
    else if (type == "telvo")
        decoded = NimbTelvoLiveStatus::fromJson(o, &error).has_value();
    else if (type == "brava")
        decoded = NimbBravaLiveStatus::fromJson(o, &error).has_value();
    else if (type == "tile")
        decoded = NimbLiveActivityTile::fromJson(o, &error).has_value();
    else if (type == "solen")
        decoded = NimbSolenLiveStatus::fromJson(o, &error).has_value();
    else if (type == "mardel")
        decoded = NimbMardelLiveStatus::fromJson(o, &error).has_value();
    QVERIFY(!decoded);
    // A refusal must also explain itself: the caller's error text has to be filled, though its
    // wording is left open.
    QVERIFY(!error.isEmpty());
}

void TestSuiteRecords::focusAndTaskDefaults()
{
    // Only the date and the sender are given, so each other field must equal its member default.
    // The default remaining time of 1500 seconds is 25 minutes and gives a progress of 0.
    const auto focus = NimbSolenLiveStatus::fromJson(object(R"({"timestamp":"2026-03-01T09:15:02Z","senderPID":5})"));
    QVERIFY(focus);
    QCOMPARE(*focus, (NimbSolenLiveStatus{.timestamp = kNow, .senderPID = 5}));
    QCOMPARE(focus->sessionModeRaw, QStringLiteral("pomodoro25"));
    QCOMPARE(focus->remainingSeconds, 1500);
    QCOMPARE(focus->progress(), 0.0);
    // Present values go through the initialiser's holds; empty text stays empty.
    const auto held = NimbSolenLiveStatus::fromJson(object(R"({"timestamp":"2026-03-01T09:15:02Z","senderPID":5,)"
                                                           R"("totalSeconds":0,"remainingSeconds":-5,)"
                                                           R"("focusScorePercent":150,"sessionModeRaw":""})"));
    QCOMPARE(held->totalSeconds, 1);
    QCOMPARE(held->remainingSeconds, 0);
    QCOMPARE(held->focusScorePercent, 100);
    QCOMPARE(held->sessionModeRaw, QString());
    const auto tasks = NimbMardelLiveStatus::fromJson(object(R"({"timestamp":"2026-03-01T09:15:02Z","senderPID":6})"));
    // Missing keys take the defaults 360 and 25, whereas present but small values are raised to
    // the floors 30 and 5 further down. The two must not be confused when either number is
    // changed.
    QCOMPARE(tasks->dailyCapacityMinutes, 360);
    QCOMPARE(tasks->nextBestTaskMinutes, 25);
    QVERIFY(!tasks->miniPanelFrame && !tasks->studioWindowFrame);
    const auto small = NimbMardelLiveStatus::fromJson(object(R"({"timestamp":"2026-03-01T09:15:02Z","senderPID":6,)"
                                                             R"("dailyCapacityMinutes":10,"nextBestTaskMinutes":1})"));
    QCOMPARE(small->dailyCapacityMinutes, 30);
    QCOMPARE(small->nextBestTaskMinutes, 5);
}

void TestSuiteRecords::nonFiniteNumbersCannotBeWritten()
{
    NimbTelvoLiveStatus monitor = telvo();
    // The value is assigned to the field directly, past any initialiser. JSON has no notation for
    // such a number, so toJson returns an empty optional instead of text.
    monitor.cpuTotalPercent = std::nan("");
    QVERIFY(!monitor.toJson());
    // A positive infinity survives the lower bound of the initialiser.
    const NimbCadraLiveStatus music = NimbCadraLiveStatus::make({.elapsedSeconds = INFINITY});
    QVERIFY(std::isinf(music.elapsedSeconds));
    QVERIFY(!music.toJson());
    NimbVarroLiveStatus memory = varro();
    // A single bad number inside a nested object, or in one channel of a list as below, must make
    // the whole record unwritable; the outer writer may not drop the part and carry on.
    memory.offloadProgress->fractionCompleted = INFINITY;
    QVERIFY(!memory.toJson());
    NimbBravaLiveStatus mixer = brava();
    mixer.channels[1].rmsLevel = INFINITY;
    QVERIFY(!mixer.toJson());
}

void TestSuiteRecords::derivedRecordMembers()
{
    NimbTelvoLiveStatus monitor = telvo();
    QCOMPARE(monitor.headlineTempCelsius(), 48.0); // system-on-chip before graphics
    monitor.cpuTempCelsius = 61.0;
    QCOMPARE(monitor.headlineTempCelsius(), 61.0);
    // With no temperature at all the result is an empty optional and not 0 degrees.
    monitor = NimbTelvoLiveStatus{};
    QVERIFY(!monitor.headlineTempCelsius());
    QCOMPARE(brava().activePlayingCount(), 1);
    QCOMPARE(brava().mutedCount(), 2);
    // 30 of 120 seconds gives 0.25. A zero duration gives 0 instead of a division by zero, and 500
    // of 120 seconds is held at 1.
    QCOMPARE(cadra().progress(), 0.25);
    QCOMPARE(NimbCadraLiveStatus::make({.elapsedSeconds = 5, .durationSeconds = 0}).progress(), 0.0);
    QCOMPARE(NimbCadraLiveStatus::make({.elapsedSeconds = 500, .durationSeconds = 120}).progress(), 1.0);
    // The focus record counts down, so progress is the elapsed share: with 375 of 1500 seconds
    // left it is 1125 / 1500 = 0.75. More time left than the total would be negative and is held
    // at 0.
    QCOMPARE(NimbSolenLiveStatus::make({.remainingSeconds = 0, .totalSeconds = 1500}).progress(), 1.0);
    QCOMPARE(NimbSolenLiveStatus::make({.remainingSeconds = 2000, .totalSeconds = 1500}).progress(), 0.0);
    QCOMPARE(NimbSolenLiveStatus::make({.remainingSeconds = 375, .totalSeconds = 1500}).progress(), 0.75);
    const NimbVarroLiveStatus memory = varro();
    QVERIFY(memory.hasVirtualDiskExpansion());
    QCOMPARE(memory.totalVirtualPoolCapacityBytes(), 2'000'000'000);
    QCOMPARE(memory.totalVirtualDiskActualBytes(), 500'000'000);
}

void TestSuiteRecords::freshness_data()
{
    // Added to the current time to form the timestamp, so a positive offset lies in the future and
    // a negative one in the past.
    QTest::addColumn<int>("offsetMs");
    QTest::addColumn<double>("limit");
    // The marker stands in the table for a number known only at run time and must differ from the
    // other process numbers used, including the negative -5.
    QTest::addColumn<int>("pid"); // -1000: this process
    QTest::addColumn<bool>("fresh");
    // A future date is judged by its distance from now, so 5 seconds ahead passes a limit of 10
    // but not one of 4. Dates ahead of the reader's clock are neither refused outright nor
    // accepted without bound.
    QTest::newRow("5 s ahead, limit 10") << 5000 << 10.0 << -1000 << true;
    QTest::newRow("5 s ahead, limit 4") << 5000 << 4.0 << -1000 << false;
    // The limit itself still counts as fresh. The next row is 10.5 seconds old, which truncation
    // to whole seconds would wrongly let through.
    QTest::newRow("exactly the limit") << -10000 << 10.0 << -1000 << true;
    QTest::newRow("half a second past") << -10500 << 10.0 << -1000 << false;
    // Comparisons with such a limit are false, so the test must ask whether the age is within the
    // limit; asking whether it is not beyond the limit would turn this row fresh.
    QTest::newRow("limit not a number") << 0 << double(NAN) << -1000 << false;
    QTest::newRow("negative limit") << 0 << -1.0 << -1000 << false;
    // The age is 0 here, so the process number alone decides. POSIX kill reads 0 and negative
    // numbers as process groups, so they cannot stand for one writer.
    QTest::newRow("process 0") << 0 << 10.0 << 0 << false;
    QTest::newRow("negative process") << 0 << 10.0 << -5 << false;
    // Process 1 exists; for a user other than its owner the probe fails with EPERM.
    QTest::newRow("another user's process") << 0 << 10.0 << 1 << true;
}

void TestSuiteRecords::freshness()
{
    QFETCH(int, offsetMs);
    QFETCH(double, limit);
    QFETCH(int, pid);
    QFETCH(bool, fresh);
    const qint32 sender = pid == -1000 ? qint32(::getpid()) : pid;
    NimbSkarnLiveStatus status = skarn();
    status.timestamp = kNow.addMSecs(offsetMs);
    status.senderPID = sender;
    QCOMPARE(status.isFresh(kNow, limit), fresh);
    // The tile has its own isFresh, so each row is applied to both types and they must agree.
    NimbLiveActivityTile card = tile();
    card.timestamp = status.timestamp;
    card.senderPID = sender;
    QCOMPARE(card.isFresh(kNow, limit), fresh);
}

void TestSuiteRecords::freshnessFollowsTheWritersProcess()
{
    QProcess writer;
    // The child sleeps long enough to be alive at the first check, and the test ends it itself
    // instead of waiting for the 30 seconds.
    writer.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY2(writer.waitForStarted(5000), "sleep could not be started");
    NimbCadraLiveStatus music = cadra();
    music.senderPID = qint32(writer.processId());
    // The timestamp equals the current time, so the age is 0 in both checks and only the writer's
    // process can change the answer.
    QVERIFY(music.isFresh(kNow, 1));
    writer.kill();
    // Waiting is essential: a killed child that has not been reaped keeps its process number, and
    // a probe for that number would still find it.
    QVERIFY(writer.waitForFinished(5000)); // reaped
    QVERIFY(!music.isFresh(kNow, 1));
    QVERIFY(!NimbSuiteFreshness::isPIDAlive(music.senderPID));
}

void TestSuiteRecords::summaryFigures_data()
{
    QTest::addColumn<qint64>("poolVirtual");
    QTest::addColumn<qint64>("poolActual");
    QTest::addColumn<qint64>("ramDisk");
    QTest::addColumn<qint64>("swapTotal");
    QTest::addColumn<qint64>("swapUsed");
    QTest::addColumn<qint64>("allocated");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<double>("virtualPercent");
    QTest::addColumn<double>("swapPercent");
    QTest::addColumn<QString>("usageText");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("flags"); // expansion, any, swap: 0/1 each
    QTest::newRow("nothing") << 0LL << 0LL << 0LL << 0LL << 0LL << 0LL << 0LL << 0.0 << 0.0 << "0 B" << "" << "000";
    // Allocated is 2 + 2 = 4 GB and used is 0.5 + 1.5 = 2 GB, hence 50 percent, while swap alone
    // is 1.5 of 2 GB, or 75. The badge names the pool's virtual size but the swap in use.
    QTest::newRow("pool and swap") << 2'000'000'000LL << 500'000'000LL << 0LL << 2'000'000'000LL << 1'500'000'000LL
                                   << 4'000'000'000LL << 2'000'000'000LL << 50.0 << 75.0 << "2.00 GB / 4.00 GB"
                                   << "Pool 2.00 GB + Swap 1.50 GB" << "111";
    // Sizes are shown in decimal units, so 2 GiB reads as 2.15 GB. Swap that exists but is unused
    // counts as active without counting as an expansion.
    QTest::newRow("empty swap only") << 0LL << 0LL << 0LL << 2'147'483'648LL << 0LL << 2'147'483'648LL << 0LL << 0.0
                                     << 0.0 << "0 B / 2.15 GB" << "Swap 0 B / 2.15 GB" << "001";
    // A RAM disk counts in full as both allocated and used, giving 1 of 3 GB. Beside it the unused
    // swap is left out of the badge, although its flag stays set.
    QTest::newRow("RAM disk beside empty swap") << 0LL << 0LL << 1'000'000'000LL << 2'000'000'000LL << 0LL
                                                << 3'000'000'000LL << 1'000'000'000LL << 100.0 / 3 << 0.0
                                                << "1.00 GB / 3.00 GB" << "RAMDisk 1.00 GB" << "111";
    // When more swap is in use than its reported size, the larger figure, 3 GB, is taken as
    // allocated. Both percentages then stop at 100.
    QTest::newRow("swap use above swap size") << 0LL << 0LL << 0LL << 2'000'000'000LL << 3'000'000'000LL
                                              << 3'000'000'000LL << 3'000'000'000LL << 100.0 << 100.0
                                              << "3.00 GB / 3.00 GB" << "Swap 3.00 GB" << "011";
    // The largest 64-bit value plus 5 stays at that value instead of wrapping to a negative
    // number. The used share is 5 bytes of it, small enough to pass as 0 within the tolerance.
    QTest::newRow("sums held at the limit") << std::numeric_limits<qint64>::max() << 0LL << 5LL << 0LL << 0LL
                                            << std::numeric_limits<qint64>::max() << 5LL << 0.0 << 0.0
                                            << "5 B / 9223372.04 TB" << "Pool 9223372.04 TB + RAMDisk 5 B" << "110";
}

void TestSuiteRecords::summaryFigures()
{
    QFETCH(qint64, poolVirtual);
    QFETCH(qint64, poolActual);
    QFETCH(qint64, ramDisk);
    QFETCH(qint64, swapTotal);
    QFETCH(qint64, swapUsed);
    QFETCH(qint64, allocated);
    QFETCH(qint64, used);
    QFETCH(double, virtualPercent);
    QFETCH(double, swapPercent);
    QFETCH(QString, usageText);
    QFETCH(QString, badge);
    QFETCH(QString, flags);
    // The pool and RAM disk counts follow from the byte columns, so a size above 0 always comes
    // with one item.
    const NimbVirtualMemorySummary s{.physicalTotalBytes = 16'000'000'000, .physicalUsedBytes = 4'000'000'000,
                                     .swapTotalBytes = swapTotal, .swapUsedBytes = swapUsed,
                                     .activeDiskPoolCount = poolVirtual > 0 ? 1 : 0,
                                     .diskPoolVirtualBytes = poolVirtual, .diskPoolActualDiskBytes = poolActual,
                                     .mountedRAMDiskCount = ramDisk > 0 ? 1 : 0, .ramDiskTotalBytes = ramDisk};
    QCOMPARE(s.totalVirtualAllocatedBytes(), allocated);
    QCOMPARE(s.totalVirtualUsedBytes(), used);
    // The expected sum is checked by subtraction first, because adding the 16 GB to the last row's
    // allocation would overflow in the test itself.
    QCOMPARE(s.totalEffectiveMemoryCapacityBytes(),
             allocated > std::numeric_limits<qint64>::max() - s.physicalTotalBytes ? std::numeric_limits<qint64>::max()
                                                                                   : s.physicalTotalBytes + allocated);
    QVERIFY(std::abs(s.virtualUsedPercent() - virtualPercent) < 1e-9);
    QCOMPARE(s.swapUsedPercent(), swapPercent);
    QCOMPARE(s.physicalUsedPercent(), 25.0);
    QCOMPARE(s.virtualSpaceUsageText(), usageText);
    QCOMPARE(s.compactBadgeText(), badge);
    QCOMPARE(QString("%1%2%3").arg(s.isNimbVarroVirtualExpansionActive()).arg(s.isAnyVirtualMemoryActive())
                 .arg(s.isSwapActive()), flags);
}

void TestSuiteRecords::summaryTokens_data()
{
    QTest::addColumn<qint64>("used");     // as swap in use
    QTest::addColumn<qint64>("allocated"); // as swap size
    QTest::addColumn<QString>("token");
    QTest::newRow("nothing") << 0LL << 0LL << "0G";
    QTest::newRow("250 MB") << 250'000'000LL << 1'000'000'000LL << "250M";
    QTest::newRow("1.5 GB") << 1'500'000'000LL << 2'000'000'000LL << "1.5G";
    QTest::newRow("150 GB") << 150'000'000'000LL << 200'000'000'000LL << "150G";
    // The number of decimals is chosen before rounding: 99.96 is below 100 and keeps one decimal,
    // which then rounds up to 100.0, while 150 has none.
    QTest::newRow("just below 100") << 99'960'000'000LL << 200'000'000'000LL << "100.0G";
    // With nothing in use the token falls back to the allocated size and follows other rules: 12
    // GB has no decimal, and half a gigabyte reads 0.5G where the same amount in use would not
    // leave the G unit for M.
    QTest::newRow("unused 12 GB") << 0LL << 12'000'000'000LL << "12G";
    QTest::newRow("unused half GB") << 0LL << 500'000'000LL << "0.5G";
    QTest::newRow("unused 2 GiB") << 0LL << 2'147'483'648LL << "2.1G";
}

void TestSuiteRecords::summaryTokens()
{
    QFETCH(qint64, used);
    QFETCH(qint64, allocated);
    QFETCH(QString, token);
    // Only swap is set, so the two columns become the used and allocated totals directly.
    const NimbVirtualMemorySummary s{.swapTotalBytes = allocated, .swapUsedBytes = used};
    QCOMPARE(s.compactVirtualUsedToken(), token);
}

void TestSuiteRecords::summaryEqualityIsFieldByField()
{
    const NimbVirtualMemorySummary a{.diskPoolNames = {"a", "b"}};
    const NimbVirtualMemorySummary b{.diskPoolNames = {"b", "a"}};
    // The lists hold the same names in another order, so equality does not treat them as sets.
    QVERIFY(a != b);
    QVERIFY(a == (NimbVirtualMemorySummary{.diskPoolNames = {"a", "b"}}));
    NimbCadraLiveStatus later = cadra();
    later.timestamp = later.timestamp.addSecs(1);
    QVERIFY(later != cadra());
    NimbLiveActivityTile ranked = tile();
    // A change in the priority alone, from 3 to 4, is enough to make two tiles differ.
    ranked.priority = 4;
    QVERIFY(ranked != tile());
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
NIMB_TEST_GUILESS_MAIN(TestSuiteRecords)
#include "tst_suite_records.moc"
