// The rules behind the sidebar cards' texts and marks: when "Save" of the
// mosaic card is enabled, the schedule card's two-digit times, clamping and
// profile fallback, the health card's presence, highlighted chip and clean
// label, the auto-zap pills, the second-screen and gamepad texts, and the two
// list models the cards show (rows in place for an unchanged line-up, a reset
// otherwise).

#include "MosaicCardUIState.h"
#include "NimbLanguage.h"
#include "ScheduleCardUIState.h"
#include "SidebarCardsUIState.h"
#include "TVLibraryCardListModels.h"

#include <NimbTestMain.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

using OptString = std::optional<QString>;
// Makes the optional string usable as a column type for addColumn and QFETCH. A row can then tell
// "no value" apart from a text, which the chip and gamepad tables rely on.
Q_DECLARE_METATYPE(OptString)
Q_DECLARE_METATYPE(AutoZapPreset)

class TestSidebarCardRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs each slot with the "_data" slot of the same name: the table is filled first,
    // then the test body runs once for each newRow. A renamed slot must keep its partner's name in
    // step.
    void mosaicSaveEnabled_data();
    void mosaicSaveEnabled();
    void twoDigitTimes_data();
    void twoDigitTimes();
    void clamping_data();
    void clamping();
    void pickedProfile_data();
    void pickedProfile();
    void healthCardShown_data();
    void healthCardShown();
    void highlightedChip_data();
    void highlightedChip();
    void cleanLabel_data();
    void cleanLabel();
    void autoZapPills_data();
    void autoZapPills();
    void secondScreenAndGamepadTexts_data();
    void secondScreenAndGamepadTexts();
    // The two model tests have no table, because their steps build on each other: fill, repeat,
    // rename and, for the mosaics, remove.
    void mosaicRowsFollowThePresets();
    void ruleRowsNameTheirProfile();
};

// Two conditions must hold together, so each failing row breaks just one of them and keeps the
// other satisfied.
void TestSidebarCardRules::mosaicSaveEnabled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("name, two channels") << u"News Wall"_s << 2 << true;
    // Blanks around a name do not block saving, as long as something is left between them.
    QTest::newRow("name, many channels") << u" Focus "_s << 9 << true;
    QTest::newRow("empty") << QString() << 4 << false;
    // Four channels would be enough, so the name alone turns "Save" off: a name made of spaces, a
    // line break and a tab counts as empty.
    QTest::newRow("blanks and line breaks") << u"  \n\t "_s << 4 << false;
    // The lower bound on channels: 1 is refused while 2, in the first row, is accepted.
    QTest::newRow("one channel") << u"News Wall"_s << 1 << false;
    QTest::newRow("no channels") << u"News Wall"_s << 0 << false;
}

void TestSidebarCardRules::mosaicSaveEnabled()
{
    QFETCH(QString, name);
    QFETCH(int, channels);
    QFETCH(bool, enabled);
    QCOMPARE(MosaicCardUIState::saveEnabled(name, channels), enabled);
}

// 9 and 15 stand on either side of the padding: a value of one digit gets a leading zero, a value
// of two digits stays as it is.
void TestSidebarCardRules::twoDigitTimes_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << u"00"_s;
    QTest::newRow("9") << 9 << u"09"_s;
    QTest::newRow("15") << 15 << u"15"_s;
    QTest::newRow("23") << 23 << u"23"_s;
}

void TestSidebarCardRules::twoDigitTimes()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(ScheduleCardUIState::twoDigits(value), text);
}

// The first two columns go into the setters, the next two are what the getters must return, and
// the last is the position of the minute among 00, 15, 30 and 45.
void TestSidebarCardRules::clamping_data()
{
    QTest::addColumn<int>("hourIn");
    QTest::addColumn<int>("minuteIn");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("minuteIndex");
    // Values in range pass through unchanged. 45 is the fourth choice, hence index 3.
    QTest::newRow("inside") << 7 << 45 << 7 << 45 << 3;
    QTest::newRow("low ends") << -3 << -1 << 0 << 0 << 0;
    // The first values past the top: 24 becomes 23 and 60 becomes 59. The minute is clamped to the
    // hour's end and not to the last choice, so 59 matches no quarter and the index is -1.
    QTest::newRow("high ends") << 24 << 60 << 23 << 59 << -1;
    QTest::newRow("far out") << 1000 << 1000 << 23 << 59 << -1;
    // A minute in range is not rounded to a quarter: 7 stays 7 and the index reports that no
    // choice matches.
    QTest::newRow("not a quarter") << 12 << 7 << 12 << 7 << -1;
}

void TestSidebarCardRules::clamping()
{
    QFETCH(int, hourIn);
    QFETCH(int, minuteIn);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, minuteIndex);
    ScheduleCardUIState ui;
    // The defaults of 09:00 have to be read before the setters run, since afterwards they can no
    // longer be told from what was set.
    QCOMPARE(ui.hour(), 9);
    QCOMPARE(ui.minute(), 0);
    ui.setHour(hourIn);
    ui.setMinute(minuteIn);
    QCOMPARE(ui.hour(), hour);
    QCOMPARE(ui.minute(), minute);
    QCOMPARE(ui.minuteChoiceIndex(), minuteIndex);
    // The hour itself is the index into the hour choices: at hour 7 the entry must read "07". The
    // rows clamped to 23 also prove that the list reaches that far, as at() needs a valid index.
    QCOMPARE(ui.hourChoices().at(ui.hour()), ScheduleCardUIState::twoDigits(hour));
    QCOMPARE(ui.minuteChoices(), (QStringList{u"00"_s, u"15"_s, u"30"_s, u"45"_s}));
}

// The ids are random, so the three differ from each other and from run to run. They are made once
// here and shared by the rows, which lets the expected id be compared with the one passed in.
void TestSidebarCardRules::pickedProfile_data()
{
    const QUuid active = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QUuid deleted = QUuid::createUuid();
    QTest::addColumn<std::optional<QUuid>>("chosen");
    QTest::addColumn<QUuid>("active");
    QTest::addColumn<QList<QUuid>>("profiles");
    QTest::addColumn<QUuid>("picked");
    QTest::newRow("nothing chosen") << std::optional<QUuid>() << active << QList<QUuid>{active, other} << active;
    // An explicit choice wins over the active profile while it is still in the list.
    QTest::newRow("another chosen") << std::optional<QUuid>(other) << active << QList<QUuid>{active, other} << other;
    // The deleted id is missing from the profiles, so the choice is dropped and the active profile
    // is used instead of a dangling id.
    QTest::newRow("chosen was deleted") << std::optional<QUuid>(deleted) << active << QList<QUuid>{active, other}
                                        << active;
    // Choosing the profile that happens to be active is still a choice: when the active one
    // becomes "other", the pick does not move along with it.
    QTest::newRow("stays after the active changes") << std::optional<QUuid>(active) << other
                                                    << QList<QUuid>{active, other} << active;
}

void TestSidebarCardRules::pickedProfile()
{
    QFETCH(std::optional<QUuid>, chosen);
    QFETCH(QUuid, active);
    QFETCH(QList<QUuid>, profiles);
    QFETCH(QUuid, picked);
    QCOMPARE(ScheduleCardUIState::pickedProfile(chosen, active, profiles), picked);
}

// Either count above zero is enough to show the card. The two mixed rows catch a rule that looks
// at one count only or asks for both.
void TestSidebarCardRules::healthCardShown_data()
{
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("iptv");
    QTest::addColumn<bool>("shown");
    QTest::newRow("neither") << 0 << 0 << false;
    QTest::newRow("IPTV only") << 0 << 3 << true;
    QTest::newRow("groups only") << 2 << 0 << true;
    QTest::newRow("both") << 2 << 3 << true;
}

void TestSidebarCardRules::healthCardShown()
{
    QFETCH(int, groups);
    QFETCH(int, iptv);
    QFETCH(bool, shown);
    QCOMPARE(SidebarCardsUIState::healthCardShown(groups, iptv), shown);
}

void TestSidebarCardRules::highlightedChip_data()
{
    // In both columns an empty optional stands for "All". "selected" is what is asked for, "chip"
    // is what must be highlighted.
    QTest::addColumn<OptString>("selected");
    QTest::addColumn<OptString>("chip");
    const QStringList groups{u"Movies"_s, u"News"_s, u"Sports"_s};
    QTest::newRow("none: All") << OptString() << OptString();
    // A group the profile has is handed back as it is.
    QTest::newRow("a group") << OptString(u"News"_s) << OptString(u"News"_s);
    QTest::newRow("a group the profile no longer has: All") << OptString(u"Kids"_s) << OptString();
    // The list narrows to it (any case), but no chip's text equals it.
    QTest::newRow("other letter case: no chip") << OptString(u"news"_s) << OptString(u"news"_s);
    QTest::newRow("empty text counts as a group it lacks") << OptString(u""_s) << OptString();
}

void TestSidebarCardRules::highlightedChip()
{
    QFETCH(OptString, selected);
    QFETCH(OptString, chip);
    // The known groups for all rows. "Kids" must stay out of this list and "News" in it, or the
    // fallback and the letter-case rows would test nothing.
    const QStringList groups{u"Movies"_s, u"News"_s, u"Sports"_s};
    QCOMPARE(SidebarCardsUIState::highlightedChip(selected, groups), chip);
}

void TestSidebarCardRules::cleanLabel_data()
{
    QTest::addColumn<int>("dead");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("label");
    // With nothing dead the label is empty and does not read "Clean (0)", so an empty text can
    // stand for "no button".
    QTest::newRow("none") << 0 << false << QString();
    QTest::newRow("one") << 1 << false << u"Clean (1)"_s;
    QTest::newRow("twelve") << 12 << false << u"Clean (12)"_s;
    QTest::newRow("Turkish") << 2 << true << u"Temizle (2)"_s;
}

void TestSidebarCardRules::cleanLabel()
{
    QFETCH(int, dead);
    QFETCH(bool, turkish);
    QFETCH(QString, label);
    // The language is passed in as an argument, so the result does not depend on the language
    // currently set.
    QCOMPARE(SidebarCardsUIState::cleanLabel(dead, turkish ? NimbLanguage::tr : NimbLanguage::en), label);
}

// "row" is the expected position in the pill model, so the table pins the order of the pills as
// well as their texts. The minute labels are the same in both languages; just the first and the
// last differ.
void TestSidebarCardRules::autoZapPills_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<AutoZapPreset>("preset");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("off") << 0 << AutoZapPreset::off << u"Off"_s << u"Kapalı"_s;
    QTest::newRow("5") << 1 << AutoZapPreset::minutes5 << u"5m"_s << u"5m"_s;
    QTest::newRow("10") << 2 << AutoZapPreset::minutes10 << u"10m"_s << u"10m"_s;
    QTest::newRow("15") << 3 << AutoZapPreset::minutes15 << u"15m"_s << u"15m"_s;
    QTest::newRow("30") << 4 << AutoZapPreset::minutes30 << u"30m"_s << u"30m"_s;
    QTest::newRow("end") << 5 << AutoZapPreset::endOfProgram << u"End"_s << u"Son"_s;
}

void TestSidebarCardRules::autoZapPills()
{
    QFETCH(int, row);
    QFETCH(AutoZapPreset, preset);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(SidebarCardsUIState::autoZapPillLabel(preset, NimbLanguage::en), english);
    QCOMPARE(SidebarCardsUIState::autoZapPillLabel(preset, NimbLanguage::tr), turkish);
    // Six pills in the order of the presets, none selected without a view model.
    SidebarCardsUIState cards;
    // A fresh object for each row of the table, so no selection can carry over from one row to the
    // next.
    QAbstractItemModel *pills = cards.autoZapPills();
    QCOMPARE(pills->rowCount(), 6);
    const QHash<int, QByteArray> roles = pills->roleNames();
    // Roles are looked up by name, so the test does not depend on their numbers. QHash::key
    // returns 0, which is Qt::DisplayRole, for a name it does not find, so a renamed role shows up
    // as a wrong value and not as a failed lookup.
    QCOMPARE(pills->data(pills->index(row, 0), roles.key("preset")).toInt(), rawValue(preset));
    QCOMPARE(pills->data(pills->index(row, 0), roles.key("label")).toString(), english);
    // Expected true for the first row and false for the other five: without a view model "Off"
    // counts as the selected preset.
    QCOMPARE(pills->data(pills->index(row, 0), roles.key("isSelected")).toBool(), preset == AutoZapPreset::off);
}

// Each language is tested once with everything off and once with everything on. The two texts are
// independent, so these four rows reach every variant of both.
void TestSidebarCardRules::secondScreenAndGamepadTexts_data()
{
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<bool>("active");
    QTest::addColumn<OptString>("gamepad");
    QTest::addColumn<QString>("screenText");
    QTest::addColumn<QString>("gamepadText");
    QTest::newRow("English, off, none") << false << false << OptString() << u"Throw to 2nd Screen"_s
                                        << u"PS5 / Xbox Gamepad Ready"_s;
    QTest::newRow("English, on, pad") << false << true << OptString(u"DualSense"_s) << u"Return to This Computer"_s
                                      << u"Gamepad Active: DualSense"_s;
    QTest::newRow("Turkish, off, none") << true << false << OptString() << u"2. Ekrana Gönder"_s
                                        << u"PS5 / Xbox Oyun Kumandası Hazır"_s;
    QTest::newRow("Turkish, on, pad") << true << true << OptString(u"Xbox Wireless"_s) << u"Bu Bilgisayara Geri Al"_s
                                      << u"Oyun Kumandası Bağlı: Xbox Wireless"_s;
}

// The pad's name is appended as given in both languages. An empty optional selects the "ready"
// text.
void TestSidebarCardRules::secondScreenAndGamepadTexts()
{
    QFETCH(bool, turkish);
    QFETCH(bool, active);
    QFETCH(OptString, gamepad);
    QFETCH(QString, screenText);
    QFETCH(QString, gamepadText);
    const NimbLanguage language = turkish ? NimbLanguage::tr : NimbLanguage::en;
    QCOMPARE(SidebarCardsUIState::secondScreenLabel(active, language), screenText);
    QCOMPARE(SidebarCardsUIState::gamepadStatus(gamepad, language), gamepadText);
}

void TestSidebarCardRules::mosaicRowsFollowThePresets()
{
    TVMosaicPresetListModel model;
    // The tester listens to the model for the rest of the test and turns a broken model contract,
    // such as a wrong row count or a bad index, into a test failure. It is attached before the
    // first fill so that this change is watched too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // Four distinct channels; the second preset takes the first three of them, which gives the
    // texts "4 ch" and "3 ch".
    const QList<QUuid> four{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    QList<MultiviewMosaicPreset> presets{
        MultiviewMosaicPreset::make(a, u"News Wall"_s, MultiviewLayout::quad, four, u"#FF0000"_s),
        MultiviewMosaicPreset::make(b, u"Pair"_s, MultiviewLayout::single, four.mid(0, 3), u"nonsense"_s)};
    // The spies are made before the first fill, so that fill counts as reset number one and the
    // later counts build on it.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setPresets(presets);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.count(), 2);
    const QHash<int, QByteArray> roles = model.roleNames();
    // Reads the model anew on each call, so the same helper serves before and after a change.
    const auto value = [&](int row, const char *role) { return model.data(model.index(row), roles.key(role)); };
    QCOMPARE(value(0, "layoutBadge").toString(), u"2×2"_s);
    QCOMPARE(value(0, "channelCountText").toString(), u"4 ch"_s);
    // "#FF0000" is parsed into its parts: red 255, green 0, blue 0.
    QCOMPARE(value(0, "accentColor").value<QColor>(), QColor(255, 0, 0));
    QCOMPARE(value(0, "presetID").toUuid(), a);
    // A single layout is stored as dual; a colour that is none reads as cyan.
    QCOMPARE(value(1, "layoutBadge").toString(), u"2×1"_s);
    QCOMPARE(value(1, "channelCountText").toString(), u"3 ch"_s);
    QCOMPARE(value(1, "accentColor").value<QColor>(), QColor(56, 232, 255));

    // The same presets: nothing. A renamed one: rows in place.
    model.setPresets(presets);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(changes.count(), 0);
    // The ids and their order stay the same, so the line-up is unchanged and the rename must
    // arrive as dataChanged. A reset would make the views rebuild their rows.
    presets[1].name = u"Duo"_s;
    model.setPresets(presets);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(value(1, "name").toString(), u"Duo"_s);
    // One removed: a reset.
    presets.removeFirst();
    model.setPresets(presets);
    // The second reset overall, after the one from the first fill. The preset that was in row 1
    // now answers in row 0.
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.count(), 1);
    QCOMPARE(value(0, "presetID").toUuid(), b);
}

void TestSidebarCardRules::ruleRowsNameTheirProfile()
{
    const TVProfile news = TVProfile::make({.id = QUuid::createUuid(), .name = u"News"_s});
    const TVProfile focus = TVProfile::make({.id = QUuid::createUuid(), .name = u"Focus"_s});
    const QUuid gone = QUuid::createUuid();
    TVScheduleRuleListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<TVScheduleRule> rules{
        TVScheduleRule::make(QUuid::createUuid(), 8, 5, news.id, std::nullopt, false, true),
        TVScheduleRule::make(QUuid::createUuid(), 21, 0, gone, std::nullopt, true, false)};
    // The profiles go in together with the rules, because a rule holds just the id of its target
    // and the model has to find the name.
    model.setRules(rules, {news, focus});
    const QHash<int, QByteArray> roles = model.roleNames();
    const auto value = [&](int row, const char *role) { return model.data(model.index(row), roles.key(role)); };
    QCOMPARE(model.count(), 2);
    // Hour 8 and minute 5 are both padded to two digits.
    QCOMPARE(value(0, "timeText").toString(), u"08:05"_s);
    QCOMPARE(value(0, "profileName").toString(), u"News"_s);
    // The last two arguments of make differ within each rule and are swapped between the two
    // rules, so mixing up radio mode and enabled would fail here or in the second row.
    QVERIFY(!value(0, "enableRadioMode").toBool());
    QVERIFY(value(0, "isEnabled").toBool());
    QCOMPARE(value(1, "timeText").toString(), u"21:00"_s);
    QCOMPARE(value(1, "profileName").toString(), u"Profile"_s);
    QVERIFY(value(1, "enableRadioMode").toBool());
    QVERIFY(!value(1, "isEnabled").toBool());

    // A renamed profile renames its rows in place.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // These spies start after the first fill, so the counts begin at 0, unlike in the mosaic test.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The copy keeps the id, so the rule still finds its profile under the new name.
    TVProfile renamed = news;
    renamed.name = u"Morning News"_s;
    // The rules are the very same as before. The model must therefore notice a change in the names
    // it looked up and not just in the rules, and answer with one dataChanged.
    model.setRules(rules, {renamed, focus});
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(value(0, "profileName").toString(), u"Morning News"_s);
}

// Neither the rules nor the models need a window. The moc include below is required because the
// Q_OBJECT class is declared in a .cpp file.
NIMB_TEST_GUILESS_MAIN(TestSidebarCardRules)
#include "tst_sidebar_card_rules.moc"
