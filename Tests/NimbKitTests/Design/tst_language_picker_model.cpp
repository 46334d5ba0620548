// The language picker's entries and choosing rules: the follow-system entry
// and its resolved language, the sorted list, the check marks, the stored
// preference after each kind of choice, the menu button's codes and the
// keyboard's steps through the list.
#include "NimbDefaults.h"
#include "NimbLanguagePickerModel.h"
#include "NimbTestMain.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Writes the raw string straight to the settings, past the model, so a test can plant any
// spelling, even "SYSTEM". A test that does this while a model already lives calls
// syncFromDefaults() on it afterwards.
void storePreference(const QString &code)
{
    NimbDefaults::standard()->setValue(NimbLanguage::defaultsKey(), code);
}

QVariant at(const NimbLanguagePickerModel &model, int row, int role)
{
    return model.data(model.index(row), role);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A slot with the _data suffix fills the table for its namesake, which then runs once per
// row. Because the Q_OBJECT class lives in a .cpp, the .moc include at the end is needed.
class TestLanguagePickerModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void entryList();
    void systemEntryWithNoKnownDesktopLanguageIsEnglish();
    void choosingSystemKeepsThePreferenceAtSystem();
    void choosingALanguageStopsFollowingFirst();
    void storedPreferenceInCapitalsFollowsTheSystem();
    void shortCodes_data();
    void shortCodes();
    void keyboardSteps_data();
    void keyboardSteps();
};

// Runs before each test function and each data row. The start is a German desktop with an explicit
// English preference, so a new model is not following the system until a test makes it.
void TestLanguagePickerModel::init()
{
    NimbLanguage::setSystemPreferredLanguagesOverride(QStringList { QStringLiteral("de-AT") });
    storePreference(QStringLiteral("en"));
}

// Runs even when a test has failed. The override, the stored preference and the current language
// are shared by the whole process, so whatever a test changed would otherwise reach the next one.
void TestLanguagePickerModel::cleanup()
{
    NimbLanguage::setSystemPreferredLanguagesOverride(std::nullopt);
    storePreference(QStringLiteral("en"));
    NimbLanguage::setCurrent(NimbLanguage::en);
}

void TestLanguagePickerModel::entryList()
{
    NimbLanguagePickerModel model;
    model.setLanguageCode(QStringLiteral("tr"));
    // Row 0 is the system entry, row 1 the divider, and the languages start at row 2, so the last
    // row is 1 + caseCount.
    QCOMPARE(model.rowCount(), 2 + NimbLanguage::caseCount);
    // The words are in Turkish, the language being shown, while the name in brackets comes from
    // the desktop's "de-AT" with its region dropped.
    QCOMPARE(at(model, 0, NimbLanguagePickerModel::TitleRole).toString(), QStringLiteral("Sistem Dili (Deutsch)"));
    QVERIFY(at(model, 1, NimbLanguagePickerModel::IsDividerRole).toBool());
    QCOMPARE(at(model, 2, NimbLanguagePickerModel::CodeRole).toString(), QStringLiteral("ar"));
    QCOMPARE(at(model, 3, NimbLanguagePickerModel::CodeRole).toString(), QStringLiteral("az"));
    // The order is not that of the codes: zh-Hans stands near the top while vi closes the list.
    QCOMPARE(
        at(model, 6, NimbLanguagePickerModel::CodeRole).toString(), QStringLiteral("zh-Hans")); // Chinese (Simplified)
    QCOMPARE(at(model, model.rowCount() - 1, NimbLanguagePickerModel::CodeRole).toString(), QStringLiteral("vi"));
    // Only the shown language is checked, and it is the chosen row.
    int checked = 0;
    // Each true adds 1. The system entry and the divider are counted too, so a second check mark
    // on either would fail. The stored preference is still "en" here, so the mark follows the code
    // given to setLanguageCode().
    for (int row = 0; row < model.rowCount(); ++row)
        checked += at(model, row, NimbLanguagePickerModel::IsCheckedRole).toBool();
    QCOMPARE(checked, 1);
    QCOMPARE(at(model, model.chosenRow(), NimbLanguagePickerModel::CodeRole).toString(), QStringLiteral("tr"));
    QCOMPARE(model.titleText(), QStringLiteral("Dil"));
    QVERIFY(model.chosenTitle().startsWith(QStringLiteral("Türkçe")));
}

void TestLanguagePickerModel::systemEntryWithNoKnownDesktopLanguageIsEnglish()
{
    // No supported language matches this code, so the system entry has to fall back to English,
    // both in its title and in the code it hands over.
    NimbLanguage::setSystemPreferredLanguagesOverride(QStringList { QStringLiteral("xx-YY") });
    NimbLanguagePickerModel model;
    model.setLanguageCode(QStringLiteral("en"));
    QCOMPARE(at(model, 0, NimbLanguagePickerModel::TitleRole).toString(), QStringLiteral("System Language (English)"));
    QSignalSpy selected(&model, &NimbLanguagePickerModel::selected);
    model.choose(0);
    QCOMPARE(selected.count(), 1);
    // The first argument of the first emission. The signal carries the resolved language, not the
    // word "system".
    QCOMPARE(selected.first().first().toString(), QStringLiteral("en"));
}

void TestLanguagePickerModel::choosingSystemKeepsThePreferenceAtSystem()
{
    NimbLanguagePickerModel model;
    model.setLanguageCode(QStringLiteral("fr"));
    QVERIFY(!model.isFollowingSystem());
    // The owner applies the handed language for display, as a binding's setter would.
    QString handed;
    // The connection is direct, so this runs inside choose(). Its setCurrent() call must not turn
    // the stored "system" into "de", which the checks after choose() would show.
    connect(&model, &NimbLanguagePickerModel::selected, this, [&](const QString &code) {
        handed = code;
        NimbLanguage::setCurrent(*NimbLanguage::fromRawValue(code));
    });
    model.choose(0);
    QCOMPARE(handed, QStringLiteral("de"));
    QVERIFY(model.isFollowingSystem());
    QCOMPARE(NimbLanguage::storedPreferenceCode(), QStringLiteral("system"));
    QCOMPARE(model.chosenRow(), 0);
    // While following, no language row carries the check mark, not even German.
    model.setLanguageCode(QStringLiteral("de"));
    // Starts at 2 to pass over the system entry and the divider. German is now both the shown and
    // the resolved language, the case where two rows could claim the mark.
    for (int row = 2; row < model.rowCount(); ++row)
        QVERIFY(!at(model, row, NimbLanguagePickerModel::IsCheckedRole).toBool());
    QVERIFY(at(model, 0, NimbLanguagePickerModel::IsCheckedRole).toBool());
    // The divider and rows out of range do nothing.
    QSignalSpy selected(&model, &NimbLanguagePickerModel::selected);
    model.choose(1);
    // rowCount() is the first row past the end.
    model.choose(model.rowCount());
    QCOMPARE(selected.count(), 0);
}

void TestLanguagePickerModel::choosingALanguageStopsFollowingFirst()
{
    // Stored before the model is built, because the model takes its following state from the
    // preference at construction.
    storePreference(QStringLiteral("system"));
    NimbLanguagePickerModel model;
    QVERIFY(model.isFollowingSystem());
    int row = -1;
    for (int r = 2; r < model.rowCount(); ++r)
        if (at(model, r, NimbLanguagePickerModel::CodeRole).toString() == QLatin1String("ja"))
            row = r;
    // Starts as true so that a signal that never comes fails the test as well. The slot reads the
    // state during the emission, which shows that following has ended before the owner hears of
    // the new language.
    bool followingWhenHanded = true;
    connect(&model, &NimbLanguagePickerModel::selected, this,
        [&](const QString &) { followingWhenHanded = model.isFollowingSystem(); });
    model.choose(row);
    QVERIFY(!followingWhenHanded);
    QCOMPARE(NimbLanguage::storedPreferenceCode(), QStringLiteral("ja"));
}

void TestLanguagePickerModel::storedPreferenceInCapitalsFollowsTheSystem()
{
    NimbLanguagePickerModel model;
    QVERIFY(!model.isFollowingSystem());
    // The model was built on "en", so it must both read the new value and accept it in capitals.
    storePreference(QStringLiteral("SYSTEM"));
    model.syncFromDefaults();
    QVERIFY(model.isFollowingSystem());
    QCOMPARE(model.chosenRow(), 0);
}

// The code is mostly the language part in capitals. Portuguese and Chinese have two variants each,
// so one keeps the short form and the other gets a region: pt-BR gives PT and pt-PT gives PT-PT.
void TestLanguagePickerModel::shortCodes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::newRow("pt-BR") << "pt-BR"
                           << "PT";
    QTest::newRow("pt-PT") << "pt-PT"
                           << "PT-PT";
    QTest::newRow("zh-Hans") << "zh-Hans"
                             << "ZH";
    QTest::newRow("zh-Hant") << "zh-Hant"
                             << "ZH-TW";
    QTest::newRow("nb") << "nb"
                        << "NB";
    QTest::newRow("tr") << "tr"
                        << "TR";
}

void TestLanguagePickerModel::shortCodes()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    NimbLanguagePickerModel model;
    model.setLanguageCode(language);
    QCOMPARE(model.shortCode(), code);
}

void TestLanguagePickerModel::keyboardSteps_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    // The row of the last language: with 10 languages there would be 12 rows and last would be 11.
    const int last = 1 + NimbLanguage::caseCount;
    QTest::newRow("down from the system entry skips the divider") << 0 << 1 << 2;
    QTest::newRow("up from the first language skips the divider") << 2 << -1 << 0;
    QTest::newRow("up from the top stays") << 0 << -1 << 0;
    QTest::newRow("down from the last stays") << last << 1 << last;
    QTest::newRow("down between languages") << 5 << 1 << 6;
    QTest::newRow("up to the last but one") << last << -1 << last - 1;
}

void TestLanguagePickerModel::keyboardSteps()
{
    QFETCH(int, row);
    QFETCH(int, delta);
    QFETCH(int, expected);
    NimbLanguagePickerModel model;
    // The starting row is passed in, so the model needs no chosen language here.
    QCOMPARE(model.steppedRow(row, delta), expected);
}

NIMB_TEST_GUILESS_MAIN(TestLanguagePickerModel)
#include "tst_language_picker_model.moc"
