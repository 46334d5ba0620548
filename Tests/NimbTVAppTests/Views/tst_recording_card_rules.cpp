// The rules behind the recording, notebook and scheduled recording cards'
// texts and marks: the live rewind stepper's limits and value, the preset
// chips' and quick clips' titles, the status strip and the save-buffer title,
// the fill bar's sliver; the quality captions; the notebook header and its
// rows' timestamps; the scheduled card's pickers, channel fallback, channel
// rows and rule texts.

#include "NimbLanguage.h"
#include "PhraseNotebookCardUIState.h"
#include "RecordingQualityCardUIState.h"
#include "ScheduledDVRRule.h"
#include "ScheduledDVRUIState.h"
#include "TVSavedPhraseNote.h"
#include "TimeshiftCardUIState.h"

#include <NimbTestMain.h>

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace Qt::StringLiterals;

// Lets the enum travel through a QtTest data column, which stores its cells by meta type.
Q_DECLARE_METATYPE(TVRecordingQuality)

using OptUuid = std::optional<QUuid>;
// An optional id lets a row tell "nothing picked", which holds no value, from an id that was
// picked but is not in the channel list.
Q_DECLARE_METATYPE(OptUuid)

class TestRecordingCardRules : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs a test slot with the slot of the same name plus _data: that one fills the
    // table, and the test then runs once per row. Rename the two together, or the test loses its
    // rows. The two slots without a table run once.
    void stepperLimits_data();
    void stepperLimits();
    void lengthTexts_data();
    void lengthTexts();
    void statusStrip_data();
    void statusStrip();
    void quickClipTitles_data();
    void quickClipTitles();
    void fillBarSliver_data();
    void fillBarSliver();
    void qualityCaptions_data();
    void qualityCaptions();
    void notebookHeaderAndRows_data();
    void notebookHeaderAndRows();
    void scheduledPickers();
    void pickedChannel_data();
    void pickedChannel();
    void scheduledTexts_data();
    void scheduledTexts();
    void freshStatesWithoutViewModel();
};

// The length runs from 1 to 30 minutes. The rows take both ends, the neighbours just inside them,
// and 7, which no preset offers but both buttons must still be able to leave.
void TestRecordingCardRules::stepperLimits_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("canDecrease");
    QTest::addColumn<bool>("canIncrease");
    QTest::newRow("1: no lower") << 1 << false << true;
    QTest::newRow("2") << 2 << true << true;
    QTest::newRow("7, not a preset") << 7 << true << true;
    QTest::newRow("29") << 29 << true << true;
    QTest::newRow("30: no higher") << 30 << true << false;
}

// The strings of the columns are matched by name, so a column and its QFETCH variable must be
// spelled alike. The rules are static functions of the minutes; no card is built here.
void TestRecordingCardRules::stepperLimits()
{
    QFETCH(int, minutes);
    QFETCH(bool, canDecrease);
    QFETCH(bool, canIncrease);
    QCOMPARE(TimeshiftCardUIState::canDecrease(minutes), canDecrease);
    QCOMPARE(TimeshiftCardUIState::canIncrease(minutes), canIncrease);
}

void TestRecordingCardRules::lengthTexts_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("stepper");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("saveBuffer");
    // One length gives three spellings in English: "5 min" on the stepper, "5 m" on the chip, and
    // "5m" without a space inside the save title.
    QTest::newRow("5, English") << 5 << false << u"5 min"_s << u"5 m"_s
                                << u"Save Last 5m as Permanent Clip (Ctrl+Shift+B)"_s;
    QTest::newRow("30, English") << 30 << false << u"30 min"_s << u"30 m"_s
                                 << u"Save Last 30m as Permanent Clip (Ctrl+Shift+B)"_s;
    // Turkish uses "dk" on both stepper and chip, and the save title adds a case ending to it
    // after an apostrophe.
    QTest::newRow("10, Turkish") << 10 << true << u"10 dk"_s << u"10 dk"_s
                                 << u"Son 10 dk'yı Kalıcı Klip Kaydet (Ctrl+Shift+B)"_s;
}

void TestRecordingCardRules::lengthTexts()
{
    QFETCH(int, minutes);
    QFETCH(bool, turkish);
    const NimbLanguage language = turkish ? NimbLanguage::tr : NimbLanguage::en;
    QFETCH(QString, stepper);
    QFETCH(QString, chip);
    QFETCH(QString, saveBuffer);
    QCOMPARE(TimeshiftCardUIState::stepperText(minutes, language), stepper);
    QCOMPARE(TimeshiftCardUIState::presetTitle(minutes, language), chip);
    QCOMPARE(TimeshiftCardUIState::saveBufferTitle(minutes, language), saveBuffer);
    // Does not depend on the row. Comparing the whole list pins the order and number of the
    // presets as well as their values.
    QCOMPARE(TimeshiftCardUIState::presetMinutes(), (QList<int>{2, 5, 10, 15, 30}));
}

// The buffering flag chooses between a strip of live figures and a fixed sentence. The figures
// carry no words, so both languages share one text; the fixed sentence is translated.
void TestRecordingCardRules::statusStrip_data()
{
    QTest::addColumn<bool>("isBuffering");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("text");
    QTest::newRow("buffering") << true << false << u"02:14 / 05:00 · 38.2 MB"_s;
    QTest::newRow("buffering, Turkish: the same") << true << true << u"02:14 / 05:00 · 38.2 MB"_s;
    QTest::newRow("stopped") << false << false << u"Temp cache: 0 MB (auto-cleaned on exit)"_s;
    QTest::newRow("stopped, Turkish") << false << true << u"Geçici önbellek: 0 MB (çıkışta silinir)"_s;
}

void TestRecordingCardRules::statusStrip()
{
    QFETCH(bool, isBuffering);
    QFETCH(bool, turkish);
    const NimbLanguage language = turkish ? NimbLanguage::tr : NimbLanguage::en;
    QFETCH(QString, text);
    // The times and the size go in ready formatted. The stopped rows pass "38.2 MB" too and still
    // expect "0 MB", so a stopped strip must ignore all three.
    QCOMPARE(TimeshiftCardUIState::statusText(isBuffering, u"02:14"_s, u"05:00"_s, u"38.2 MB"_s, language), text);
}

void TestRecordingCardRules::quickClipTitles_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    // Below a minute the title counts in seconds, from a full minute on in minutes: 60 gives "1m"
    // and 180 gives "3m".
    QTest::newRow("30 s") << 30 << u"Last 30s"_s << u"Son 30 sn"_s;
    QTest::newRow("1 min") << 60 << u"Last 1m"_s << u"Son 1 dk"_s;
    QTest::newRow("3 min") << 180 << u"Last 3m"_s << u"Son 3 dk"_s;
}

void TestRecordingCardRules::quickClipTitles()
{
    QFETCH(int, seconds);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(TimeshiftCardUIState::quickClipTitle(seconds, NimbLanguage::en), english);
    QCOMPARE(TimeshiftCardUIState::quickClipTitle(seconds, NimbLanguage::tr), turkish);
    // Ties the table to the lengths the card really offers; dropping one of them there fails its
    // row here.
    QVERIFY(TimeshiftCardUIState::quickClipSeconds().contains(seconds));
}

void TestRecordingCardRules::fillBarSliver_data()
{
    QTest::addColumn<double>("available");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("width");
    QTest::newRow("empty buffer: a sliver") << 320.0 << 0.0 << 4.0;
    QTest::newRow("tiny share: a sliver") << 320.0 << 0.005 << 4.0;
    QTest::newRow("half") << 320.0 << 0.5 << 160.0;
    QTest::newRow("full") << 320.0 << 1.0 << 320.0;
    QTest::newRow("past full: the whole width") << 320.0 << 1.7 << 320.0;
}

void TestRecordingCardRules::fillBarSliver()
{
    QFETCH(double, available);
    QFETCH(double, progress);
    QFETCH(double, width);
    QCOMPARE(TimeshiftCardUIState::fillBarWidth(available, progress), width);
}

// Low and normal name a resolution and a size per minute, where only the unit of time is
// translated. High gives no figure, just the word for the original picture.
void TestRecordingCardRules::qualityCaptions_data()
{
    QTest::addColumn<TVRecordingQuality>("quality");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("low") << TVRecordingQuality::low << u"720p · ~9MB/m"_s << u"720p · ~9MB/dk"_s;
    QTest::newRow("normal") << TVRecordingQuality::normal << u"1080p · ~21MB/m"_s << u"1080p · ~21MB/dk"_s;
    QTest::newRow("high names no size") << TVRecordingQuality::high << u"Original"_s << u"Orijinal"_s;
}

void TestRecordingCardRules::qualityCaptions()
{
    QFETCH(TVRecordingQuality, quality);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(RecordingQualityCardUIState::shortEstimate(quality, NimbLanguage::en), english);
    QCOMPARE(RecordingQualityCardUIState::shortEstimate(quality, NimbLanguage::tr), turkish);
}

void TestRecordingCardRules::notebookHeaderAndRows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("header");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("timestamp");
    QTest::newRow("none") << 0 << false << u"TV Phrase & Note Book (0)"_s << 0.0 << u"00:00"_s;
    QTest::newRow("65 s") << 25 << false << u"TV Phrase & Note Book (25)"_s << 65.0 << u"01:05"_s;
    // 3725.4 seconds are 1 hour, 2 minutes and 5.4 seconds: the fraction is dropped and the hour
    // has no leading zero. Under an hour the text has two parts, both padded, as in "01:05" for
    // 65.
    QTest::newRow("past an hour") << 3 << true << u"TV İfade & Not Defteri (3)"_s << 3725.4
                                  << u"1:02:05"_s;
}

void TestRecordingCardRules::notebookHeaderAndRows()
{
    QFETCH(int, count);
    QFETCH(bool, turkish);
    const NimbLanguage language = turkish ? NimbLanguage::tr : NimbLanguage::en;
    QFETCH(QString, header);
    QFETCH(double, seconds);
    QFETCH(QString, timestamp);
    QCOMPARE(PhraseNotebookCardUIState::headerText(count, language), header);
    const QUuid id = QUuid::createUuid();
    // The phrase and its translation are neighbouring strings in the argument list, so the checks
    // below on primary and secondary text would also catch a swap.
    const TVSavedPhraseNote note = TVSavedPhraseNote::make(id, QDateTime::currentDateTimeUtc(), u"News 24"_s,
                                                           u"Evening"_s, {}, seconds, u"Hello"_s, u"Merhaba"_s, {});
    // The row is a map read by string keys. A key that is renamed or missing yields an invalid
    // variant, which converts to a null id or an empty text and so fails the comparisons.
    const QVariantMap row = PhraseNotebookCardUIState::row(note);
    QCOMPARE(row.value(u"noteID"_s).toUuid(), id);
    QCOMPARE(row.value(u"timestamp"_s).toString(), timestamp);
    QCOMPARE(row.value(u"channelName"_s).toString(), u"News 24"_s);
    QCOMPARE(row.value(u"primaryText"_s).toString(), u"Hello"_s);
    QCOMPARE(row.value(u"secondaryText"_s).toString(), u"Merhaba"_s);
}

// Follows one card object from its proposal through valid picks to rejected ones, with no view
// model behind it. The signal count is what shows that a rejected pick leaves no trace.
void TestRecordingCardRules::scheduledPickers()
{
    ScheduledDVRUIState ui;
    // The testers watch the two models for broken model rules as long as they live. They are
    // declared after the card, so they are destroyed before the models they watch.
    QAbstractItemModelTester channels(ui.channelChoices());
    QAbstractItemModelTester rules(ui.rules());
    // A fresh card proposes 20:00 for 60 minutes.
    QCOMPARE(ui.hour(), 20);
    QCOMPARE(ui.minute(), 0);
    QCOMPARE(ui.durationMinutes(), 60);
    // The index getters give the place in the choice lists below: place 0 is minute "00" and place
    // 1 is "60m".
    QCOMPARE(ui.minuteChoiceIndex(), 0);
    QCOMPARE(ui.lengthChoiceIndex(), 1);
    QCOMPARE(ui.hourChoices().size(), 24);
    QCOMPARE(ui.hourChoices().first(), u"00"_s);
    QCOMPARE(ui.hourChoices().at(7), u"07"_s);
    QCOMPARE(ui.hourChoices().last(), u"23"_s);
    QCOMPARE(ui.minuteChoices(), (QStringList{u"00"_s, u"15"_s, u"30"_s, u"45"_s}));
    QCOMPARE(ui.lengthChoices(), (QStringList{u"30m"_s, u"60m"_s, u"90m"_s, u"120m"_s}));

    // Picks by place; places out of range change nothing.
    QSignalSpy changed(&ui, &ScheduledDVRUIState::inputChanged);
    // The arguments are places, not values. For hours the two agree, so 6 is 06; minute place 2 is
    // "30" and length place 2 is "90m".
    ui.chooseHourAt(6);
    ui.chooseMinuteAt(2);
    ui.chooseLengthAt(2);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(ui.hour(), 6);
    QCOMPARE(ui.minute(), 30);
    QCOMPARE(ui.durationMinutes(), 90);
    // Both lists have four entries, so 4 is the first place past the end; for the 24 hours that is
    // 24.
    for (int bad : {-1, 4}) {
        ui.chooseMinuteAt(bad);
        ui.chooseLengthAt(bad);
    }
    for (int bad : {-1, 24})
        ui.chooseHourAt(bad);
    // Picking the value already set must not signal either, so the count stays at the three real
    // changes.
    ui.chooseHourAt(6); // unchanged
    QCOMPARE(changed.size(), 3);
    QCOMPARE(ui.hour(), 6);
    QCOMPARE(ui.minute(), 30);
    QCOMPARE(ui.durationMinutes(), 90);
}

void TestRecordingCardRules::pickedChannel_data()
{
    // The ids are new on each run, so the rows share these variables to name the same channel in
    // the list and in the expected result.
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    QTest::addColumn<OptUuid>("picked");
    QTest::addColumn<QList<QUuid>>("channels");
    QTest::addColumn<QUuid>("target");
    QTest::newRow("nothing picked: the first") << OptUuid() << QList<QUuid>{a, b} << a;
    QTest::newRow("picked and there") << OptUuid(b) << QList<QUuid>{a, b} << b;
    QTest::newRow("picked, no longer there: the first") << OptUuid(gone) << QList<QUuid>{a, b} << a;
    // With no channel to fall back to, the result is the null id, even if something had been
    // picked.
    QTest::newRow("no channels: none") << OptUuid(gone) << QList<QUuid>{} << QUuid();
    QTest::newRow("nothing at all") << OptUuid() << QList<QUuid>{} << QUuid();
}

void TestRecordingCardRules::pickedChannel()
{
    QFETCH(OptUuid, picked);
    QFETCH(QList<QUuid>, channels);
    QFETCH(QUuid, target);
    QCOMPARE(ScheduledDVRUIState::pickedChannel(picked, channels), target);
}

void TestRecordingCardRules::scheduledTexts_data()
{
    // QtTest checks a cell's type against its column, so the values need the qint64 casts; a plain
    // int literal would not be accepted.
    QTest::addColumn<qint64>("hour");
    QTest::addColumn<qint64>("minute");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("title");
    QTest::newRow("06:30 for 90") << qint64(6) << qint64(30) << qint64(90) << u"06:30"_s << u"News 24 (90m)"_s;
    // Lengths stay in minutes however long they are: 240 is "240m", not four hours. Neither 240
    // nor 5 is among the picker's lengths, so a rule's text must not rely on those.
    QTest::newRow("23:45 for 240") << qint64(23) << qint64(45) << qint64(240) << u"23:45"_s << u"News 24 (240m)"_s;
    QTest::newRow("00:05 for 5") << qint64(0) << qint64(5) << qint64(5) << u"00:05"_s << u"News 24 (5m)"_s;
}

void TestRecordingCardRules::scheduledTexts()
{
    QFETCH(qint64, hour);
    QFETCH(qint64, minute);
    QFETCH(qint64, duration);
    QFETCH(QString, time);
    QFETCH(QString, title);
    const ScheduledDVRRule rule
        = ScheduledDVRRule::make(QUuid::createUuid(), hour, minute, duration, QUuid::createUuid(), u"News 24"_s, false);
    const QVariantMap row = ScheduledDVRUIState::ruleRow(rule);
    QCOMPARE(row.value(u"ruleID"_s).toUuid(), rule.id);
    QCOMPARE(row.value(u"timeText"_s).toString(), time);
    QCOMPARE(row.value(u"title"_s).toString(), title);
    QCOMPARE(row.value(u"isEnabled"_s).toBool(), false);
    // The channel number comes in as text, so its leading zero survives.
    QCOMPARE(ScheduledDVRUIState::channelRowText(u"07"_s, u"News 24"_s), u"CH 07 · News 24"_s);
}

void TestRecordingCardRules::freshStatesWithoutViewModel()
{
    // Without a view model nothing is selected and nothing can be scheduled.
    TimeshiftCardUIState timeshift;
    QAbstractItemModelTester chips(timeshift.presetChips());
    // The rows come from fixed lists, five presets and three quick clips, and so exist before any
    // view model is set.
    QCOMPARE(timeshift.presetChips()->rowCount(), 5);
    QCOMPARE(timeshift.quickClips()->rowCount(), 3);
    QVERIFY(!timeshift.showsClearButton());
    RecordingQualityCardUIState quality;
    QAbstractItemModelTester qualities(quality.qualities());
    QCOMPARE(quality.qualities()->rowCount(), 3);
    QCOMPARE(quality.formats()->rowCount(), 3);
    // roleNames() maps role numbers to names, so key() looks the number up from the name that QML
    // uses for the role.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!quality.qualities()->index(i).data(quality.qualities()->roleNames().key("isSelected")).toBool());
        QVERIFY(!quality.formats()->index(i).data(quality.formats()->roleNames().key("isSelected")).toBool());
    }
    PhraseNotebookCardUIState notebook;
    QVERIFY(!notebook.hasNotes());
    QCOMPARE(notebook.notes()->rowCount(), 0);
    ScheduledDVRUIState scheduled;
    QVERIFY(!scheduled.hasChannels());
    // A place of -1 means no entry is chosen, which goes with the null target id checked next.
    QCOMPARE(scheduled.channelChoiceIndex(), -1);
    QVERIFY(scheduled.targetChannelID().isNull());
    scheduled.schedule(); // nothing to call, nothing to break
}

// These rules open no window. The .moc file is included below because the class with Q_OBJECT is
// declared in this .cpp.
NIMB_TEST_GUILESS_MAIN(TestRecordingCardRules)
#include "tst_recording_card_rules.moc"
