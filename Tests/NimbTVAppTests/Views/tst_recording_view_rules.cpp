// The texts and choices of the record control, the recordings tab, the stats
// overlay and the thumbnail tile, computed in C++ for the views to bind.

#include "RecordingUIState.h"
#include "RecordingsTabUIState.h"
#include "StatsOverlayUIState.h"
#include "TVAudioProcessor.h"
#include "TVCachedThumbnailItem.h"

#include <NimbTestMain.h>

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Collects one field of each menu entry or row as text, so a whole list can be compared in one
// QCOMPARE. QVariant does the conversion: a bool reads as "true" or "false" and an int as its
// digits, which is why later checks expect strings such as u"60" and u"true". An entry without the
// key adds an empty string rather than being skipped, so positions and length still match the
// input.
QStringList texts(const QVariantList &entries, const QString &key = u"text"_s)
{
    QStringList out;
    for (const QVariant &entry : entries)
        out << entry.toMap().value(key).toString();
    return out;
}

// Shorthand for the stats overlay rows, whose right-hand text sits under "value" and not under the
// default "text" key.
QStringList values(const QVariantList &rows)
{
    return texts(rows, u"value"_s);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it runs first and fills the table, then the slot of the same name without the suffix runs once
// per row. The two names must therefore stay in step, as must the column names and types used by
// addColumn and QFETCH.
class TestRecordingViewRules : public QObject
{
    Q_OBJECT
private slots:
    void recordControlTexts_data();
    void recordControlTexts();
    void bufferEntriesMarkOnlyTheCurrentLength_data();
    void bufferEntriesMarkOnlyTheCurrentLength();
    void qualityAndFormatMenusMarkTheCurrentChoice();
    void sizeShowsOnlyOnceBytesAreWritten();

    void startButtonLabel_data();
    void startButtonLabel();
    void durationChipsSelectOne();
    void panelFollowsTheRecorder_data();
    void panelFollowsTheRecorder();
    void remainingTime_data();
    void remainingTime();

    void statsRows_data();
    void statsRows();
    void audioProcessingRow_data();
    void audioProcessingRow();
    void statsLabelsInTurkish();

    void thumbnailSizes_data();
    void thumbnailSizes();
};

// The functions under test are called here, while the table is built, so each row already holds a
// finished text. That lets functions with different parameters share one test that only compares
// two strings.
void TestRecordingViewRules::recordControlTexts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    const auto en = NimbLanguage::en;
    const auto tr = NimbLanguage::tr;
    using S = DVRRecordControlUIState;
    QTest::newRow("stop tooltip, MP4") << S::stopTooltipFor(TVRecordingFormat::mp4, en)
                                       << u"Stop Recording & Save MP4 (Ctrl+Shift+R)"_s;
    QTest::newRow("stop tooltip, MKV, Turkish") << S::stopTooltipFor(TVRecordingFormat::mkv, tr)
                                                << u"Kaydı Durdur ve MKV Olarak Kaydet (Ctrl+Shift+R)"_s;
    // 7 is not one of the lengths offered in the buffer menu, so this row also shows that the text
    // takes whatever number it is given. The English wording carries "Replay ·" before the
    // shortcut and the Turkish one does not.
    QTest::newRow("replay, 7 min") << S::replayTextFor(7, en) << u"Save Last 7 Min (Replay · Ctrl+Shift+B)"_s;
    QTest::newRow("replay, 7 min, Turkish") << S::replayTextFor(7, tr) << u"Son 7 Dakikayı Kaydet (Ctrl+Shift+B)"_s;
    QTest::newRow("rewind title") << S::rewindTitleFor(7, en) << u"Rewind Buffer: 7 min"_s;
    QTest::newRow("rewind title, Turkish") << S::rewindTitleFor(30, tr) << u"Geri Sarma Tamponu: 30 dk"_s;
    QTest::newRow("buffer on") << S::rewindToggleTextFor(true, en) << u"✓ Enabled (Auto Buffer)"_s;
    QTest::newRow("buffer off") << S::rewindToggleTextFor(false, en) << u"Turn On Rewind Buffer"_s;
    QTest::newRow("buffer on, Turkish") << S::rewindToggleTextFor(true, tr) << u"✓ Açık (Otomatik Tampon)"_s;
    QTest::newRow("buffer off, Turkish") << S::rewindToggleTextFor(false, tr) << u"Geri Sarma Tamponunu Aç"_s;
}

void TestRecordingViewRules::recordControlTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestRecordingViewRules::bufferEntriesMarkOnlyTheCurrentLength_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("5 of the list") << 5 << false
                                   << QStringList{u"2 Minutes"_s, u"✓ 5 Minutes"_s, u"10 Minutes"_s, u"15 Minutes"_s,
                                                  u"30 Minutes"_s};
    // A stored length outside the list marks none.
    QTest::newRow("7, not in the list") << 7 << false
                                        << QStringList{u"2 Minutes"_s, u"5 Minutes"_s, u"10 Minutes"_s,
                                                       u"15 Minutes"_s, u"30 Minutes"_s};
    // The tick goes before the translated text, and the last entry can carry it as well as a
    // middle one.
    QTest::newRow("30, Turkish") << 30 << true
                                 << QStringList{u"2 Dakika"_s, u"5 Dakika"_s, u"10 Dakika"_s, u"15 Dakika"_s,
                                                u"✓ 30 Dakika"_s};
}

void TestRecordingViewRules::bufferEntriesMarkOnlyTheCurrentLength()
{
    QFETCH(int, minutes);
    QFETCH(bool, turkish);
    QFETCH(QStringList, expected);
    const QVariantList entries
        = DVRRecordControlUIState::bufferEntriesFor(minutes, turkish ? NimbLanguage::tr : NimbLanguage::en);
    QCOMPARE(texts(entries), expected);
    // Checked for every row, so neither the mark nor the language may change the minutes an entry
    // carries. For 7 minutes the list stays at these five and gains no extra entry. The
    // parentheses around the braced list are needed because the preprocessor would otherwise split
    // the macro's arguments at its commas.
    QCOMPARE(texts(entries, u"minutes"_s), (QStringList{u"2"_s, u"5"_s, u"10"_s, u"15"_s, u"30"_s}));
}

void TestRecordingViewRules::qualityAndFormatMenusMarkTheCurrentChoice()
{
    QCOMPARE(texts(DVRRecordControlUIState::qualityEntriesFor(TVRecordingQuality::normal, NimbLanguage::en)),
             (QStringList{u"Low — 720p · ~9 MB/min · Smallest size"_s,
                          u"✓ Normal — 1080p · ~21 MB/min · Balanced (Default)"_s,
                          u"High — Original · Lossless Copy · Max size"_s}));
    QCOMPARE(texts(DVRRecordControlUIState::qualityEntriesFor(TVRecordingQuality::high, NimbLanguage::tr)),
             (QStringList{u"Düşük — 720p · ~9 MB/dk · En az yer"_s,
                          u"Normal — 1080p · ~21 MB/dk · Dengeli (Varsayılan)"_s,
                          u"✓ Yüksek — Orijinal · Kayıpsız · En yüksek kalite"_s}));
    QCOMPARE(texts(DVRRecordControlUIState::formatEntriesFor(TVRecordingFormat::ts, NimbLanguage::en)),
             (QStringList{u"MP4 (QuickTime & Universal)"_s, u"MKV (Lossless Multi-Codec)"_s,
                          u"✓ TS (Raw Broadcast Stream)"_s}));
    // The "raw" values are read with Turkish selected and mp4 current, yet come out as bare
    // lower-case identifiers: no translation and no tick, unlike "text". Their order matches the
    // visible entries above.
    QCOMPARE(texts(DVRRecordControlUIState::formatEntriesFor(TVRecordingFormat::mp4, NimbLanguage::tr), u"raw"_s),
             (QStringList{u"mp4"_s, u"mkv"_s, u"ts"_s}));
}

void TestRecordingViewRules::sizeShowsOnlyOnceBytesAreWritten()
{
    // The byte count decides, not the formatted text: with 0 bytes the result is empty although "0
    // KB" was passed in.
    QCOMPARE(DVRRecordControlUIState::sizeTextFor(0, u"0 KB"_s), QString());
    // Once there are bytes, the ready-made text is used as given with "· " put in front; the count
    // itself is not formatted here.
    QCOMPARE(DVRRecordControlUIState::sizeTextFor(38'000'000, u"38 MB"_s), u"· 38 MB"_s);
}

// 0 minutes stands for a manual recording and shows the keyboard shortcut. Any other length in the
// table replaces the shortcut with the minutes, and 120 stays "120 min" instead of turning into
// hours.
void TestRecordingViewRules::startButtonLabel_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("expected");
    QTest::newRow("manual") << 0 << false << u"Start Recording (Ctrl+Shift+R)"_s;
    QTest::newRow("manual, Turkish") << 0 << true << u"Yayını Kaydet (Ctrl+Shift+R)"_s;
    QTest::newRow("30 min") << 30 << false << u"Start Recording (30 min)"_s;
    QTest::newRow("30 min, Turkish") << 30 << true << u"Yayını Kaydet (30 dk)"_s;
    QTest::newRow("120 min") << 120 << false << u"Start Recording (120 min)"_s;
}

void TestRecordingViewRules::startButtonLabel()
{
    QFETCH(int, minutes);
    QFETCH(bool, turkish);
    QFETCH(QString, expected);
    QCOMPARE(RecordingsTabUIState::recordButtonLabelFor(minutes, turkish ? NimbLanguage::tr : NimbLanguage::en),
             expected);
}

void TestRecordingViewRules::durationChipsSelectOne()
{
    const QVariantList en = RecordingsTabUIState::durationChipsFor(60, NimbLanguage::en);
    QCOMPARE(texts(en, u"label"_s), (QStringList{u"Manual"_s, u"15m"_s, u"30m"_s, u"60m"_s, u"120m"_s}));
    // The chips are in the order Manual, 15, 30, 60, 120, so a length of 60 puts the only "true"
    // in fourth place.
    QCOMPARE(texts(en, u"selected"_s), (QStringList{u"false"_s, u"false"_s, u"false"_s, u"true"_s, u"false"_s}));
    const QVariantList tr = RecordingsTabUIState::durationChipsFor(0, NimbLanguage::tr);
    QCOMPARE(texts(tr, u"label"_s), (QStringList{u"Süresiz"_s, u"15 dk"_s, u"30 dk"_s, u"60 dk"_s, u"120 dk"_s}));
    QCOMPARE(texts(tr, u"minutes"_s), (QStringList{u"0"_s, u"15"_s, u"30"_s, u"60"_s, u"120"_s}));
    // 0 is a real choice, the untimed chip, so even then exactly one chip is selected and not
    // none.
    QCOMPARE(texts(tr, u"selected"_s).count(u"true"_s), 1);
}

void TestRecordingViewRules::panelFollowsTheRecorder_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("panel");
    QTest::newRow("no ffmpeg") << false << false << u"missingFFmpeg"_s;
    QTest::newRow("idle") << true << false << u"idle"_s;
    QTest::newRow("recording") << true << true << u"recording"_s;
}

// panelFor takes no language, so these panel names are the same whichever language the texts use.
void TestRecordingViewRules::panelFollowsTheRecorder()
{
    QFETCH(bool, available);
    QFETCH(bool, recording);
    QFETCH(QString, panel);
    QCOMPARE(RecordingsTabUIState::panelFor(available, recording), panel);
}

// An empty optional means the recording has no set end and gives an empty string. A present value
// is wrapped as it is: "14:40" becomes "(-14:40)".
void TestRecordingViewRules::remainingTime_data()
{
    QTest::addColumn<std::optional<QString>>("remaining");
    QTest::addColumn<QString>("expected");
    QTest::newRow("timed") << std::optional<QString>(u"14:40"_s) << u"(-14:40)"_s;
    QTest::newRow("open-ended") << std::optional<QString>() << QString();
}

void TestRecordingViewRules::remainingTime()
{
    QFETCH(std::optional<QString>, remaining);
    QFETCH(QString, expected);
    QCOMPARE(RecordingsTabUIState::remainingTextFor(remaining), expected);
}

// The expected values follow the row order: resolution, FPS, stream, bitrate, buffer, dropped
// frames, speed, audio. An untouched snapshot gives dashes for resolution, FPS and bitrate, but
// real values for the rest, including "HLS" and "1×".
void TestRecordingViewRules::statsRows_data()
{
    QTest::addColumn<TVStreamTelemetrySnapshot>("stats");
    QTest::addColumn<QStringList>("expected");
    const TVStreamTelemetrySnapshot nothing;
    QTest::newRow("no media") << nothing
                              << QStringList{u"—"_s, u"—"_s, u"HLS"_s, u"—"_s, u"0.0 s"_s, u"0"_s, u"1×"_s,
                                             u"Native Bypass"_s};
    TVStreamTelemetrySnapshot playing;
    playing.resolution = u"1920×1080"_s;
    playing.fps = 29.97;
    playing.indicatedBitrateMbps = 4.5;
    playing.observedBitrateMbps = 3.24;
    playing.bufferAheadSeconds = 12.34;
    playing.droppedFrames = 17;
    playing.playbackRate = 1.25f;
    playing.streamKind = u"File"_s;
    // With both bitrates known, the indicated one leads with two decimals and the observed one
    // follows with a single decimal, so 3.24 reads "net 3.2". FPS and buffer also round to one
    // decimal: 29.97 gives 30.0 and 12.34 gives 12.3.
    QTest::newRow("playing, both rates") << playing
                                         << QStringList{u"1920×1080"_s, u"30.0 fps"_s, u"File"_s,
                                                        u"4.50 Mbps (net 3.2)"_s, u"12.3 s"_s, u"17"_s, u"1.25×"_s,
                                                        u"Native Bypass"_s};
    // Copied from the row above so that only bitrate and speed differ. An indicated rate of 0
    // counts as unknown: the observed rate then stands alone and gets two decimals, 3.24 instead
    // of 3.2.
    TVStreamTelemetrySnapshot observedOnly = playing;
    observedOnly.indicatedBitrateMbps = 0;
    observedOnly.playbackRate = 0.5f;
    QTest::newRow("observed rate only, half speed")
        << observedOnly
        << QStringList{u"1920×1080"_s, u"30.0 fps"_s, u"File"_s, u"3.24 Mbps"_s, u"12.3 s"_s, u"17"_s, u"0.5×"_s,
                       u"Native Bypass"_s};
}

void TestRecordingViewRules::statsRows()
{
    QFETCH(TVStreamTelemetrySnapshot, stats);
    QFETCH(QStringList, expected);
    // Audio processing is passed as false throughout, which is why each expected list ends in
    // "Native Bypass"; the active text has its own test below.
    QCOMPARE(values(StatsOverlayUIState::rowsFor(stats, false, NimbLanguage::en)), expected);
}

void TestRecordingViewRules::audioProcessingRow_data()
{
    QTest::addColumn<bool>("normalizer");
    QTest::addColumn<bool>("night");
    QTest::addColumn<float>("boost");
    QTest::addColumn<bool>("active");
    QTest::newRow("all off") << false << false << 1.0f << false;
    QTest::newRow("night mode") << false << true << 1.0f << true;
    QTest::newRow("normaliser") << true << false << 1.0f << true;
    QTest::newRow("boost 1.5") << false << false << 1.5f << true;
    // A gain this close to 1 counts as no boost: 1.005 is off by 0.005, inside the 0.01 margin,
    // while 1.5 in the row above is well outside it.
    QTest::newRow("boost within 0.01 of 1") << false << false << 1.005f << false;
}

// Checks two steps that belong together: the config is reduced to one flag, and that flag picks
// the text of the last row. The row sees only the flag, so a boost alone also reads "Active
// (Norm/Night)".
void TestRecordingViewRules::audioProcessingRow()
{
    QFETCH(bool, normalizer);
    QFETCH(bool, night);
    QFETCH(float, boost);
    QFETCH(bool, active);
    TVAudioDSPConfig config;
    config.loudnessNormalizer = normalizer;
    config.nightMode = night;
    config.boostGain = boost;
    QCOMPARE(StatsOverlayUIState::isAudioProcessingActive(config), active);
    QCOMPARE(values(StatsOverlayUIState::rowsFor({}, active, NimbLanguage::en)).last(),
             active ? u"Active (Norm/Night)"_s : u"Native Bypass"_s);
}

// Labels do not depend on playback, so an empty snapshot is enough. "FPS" and "Audio DSP" stay the
// same in Turkish.
void TestRecordingViewRules::statsLabelsInTurkish()
{
    const QVariantList rows = StatsOverlayUIState::rowsFor({}, true, NimbLanguage::tr);
    QCOMPARE(texts(rows, u"label"_s), (QStringList{u"Çözünürlük"_s, u"FPS"_s, u"Akış"_s, u"Bit Hızı"_s, u"Tampon"_s,
                                                   u"Düşen Kare"_s, u"Hız"_s, u"Audio DSP"_s}));
    QCOMPARE(values(rows).last(), u"Aktif (Denge/Gece)"_s);
}

// The pixel counts fit three times the longer side with a floor of 144: 120 x 68 gives 360, tall
// 30 x 90 gives 270, and 40 x 26 would give 120 and is raised. The logo margin is 13% of the
// shorter side but at least 3.5: for 26 that is 3.38, raised to 3.5, leaving 33 x 19.
void TestRecordingViewRules::thumbnailSizes_data()
{
    QTest::addColumn<QSizeF>("tile");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QSizeF>("logoBox");
    QTest::newRow("40 x 26: margin raised to 3.5") << QSizeF(40, 26) << 144 << QSizeF(33, 19);
    QTest::newRow("120 x 68") << QSizeF(120, 68) << 360 << QSizeF(120 - 2 * 68 * 0.13, 68 - 2 * 68 * 0.13);
    // Here the 3.5 margin on both sides would leave 3 x 3, so the box is held at 8 x 8.
    QTest::newRow("10 x 10: box at least 8") << QSizeF(10, 10) << 144 << QSizeF(8, 8);
    QTest::newRow("tall 30 x 90") << QSizeF(30, 90) << 270 << QSizeF(30 - 2 * 3.9, 90 - 2 * 3.9);
}

void TestRecordingViewRules::thumbnailSizes()
{
    QFETCH(QSizeF, tile);
    QFETCH(int, pixels);
    QFETCH(QSizeF, logoBox);
    QCOMPARE(TVCachedThumbnailItem::requestPixelSize(tile.width(), tile.height()), pixels);
    const QSizeF box = TVCachedThumbnailItem::logoBox(tile.width(), tile.height());
    // Margins such as 68 * 0.13 have no exact binary form, so the sides are compared within a
    // small tolerance. QVERIFY2 does not print the values by itself, hence the message with the
    // actual box.
    QVERIFY2(qAbs(box.width() - logoBox.width()) < 1e-6 && qAbs(box.height() - logoBox.height()) < 1e-6,
             qPrintable(u"%1 x %2"_s.arg(box.width()).arg(box.height())));
}

// Q_OBJECT is used inside this .cpp, so the moc output has to be included at the end, after the
// class is complete; without it the meta-object code is missing and the test does not link.
NIMB_TEST_GUILESS_MAIN(TestRecordingViewRules)
#include "tst_recording_view_rules.moc"
