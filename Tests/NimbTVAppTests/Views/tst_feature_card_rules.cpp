// The rules behind the source, updates, performance and sync cards' texts and
// buttons, and the source cards' input state on a real view model: connect
// forgets the password at once, also when the import fails against a loopback
// server; the saved guide address fills only an empty field.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "FeatureCardsUIState.h"
#include "NimbLoopbackHttpServer.h"
#include "XtreamCardUIState.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QtTest>

using namespace Qt::StringLiterals;

// Checks the texts and button states of the settings cards, first as plain functions and then on a
// live input state. Most tests come in pairs: a _data slot fills a table and the slot of the same
// name passes each row to a static function of XtreamCardUIState or FeatureCardsUIState, with no
// view model involved. The last three build an ops::Fixture, attach an XtreamCardUIState to its
// view model and follow what connecting, filling the guide address and switching the language do
// to it. There the view model has to be set before the state is used.
class TestFeatureCardRules : public QObject
{
    Q_OBJECT
private slots:
    void connectButton_data();
    void connectButton();
    void loadButton_data();
    void loadButton();
    void guideCount_data();
    void guideCount();
    void catalogLine_data();
    void catalogLine();
    void installLabel_data();
    void installLabel();
    void lastChecked_data();
    void lastChecked();
    void memoryLine_data();
    void memoryLine();
    void folderName_data();
    void folderName();
    void clearHistoryLabel_data();
    void clearHistoryLabel();

    void connectForgetsPasswordEvenWhenImportFails();
    void savedGuideAddressFillsOnlyAnEmptyField();
    void presetChipsFollowTheLanguage();
};

// There is no password column because the rule does not take one: server, user and the running
// import decide alone.
void TestFeatureCardRules::connectButton_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no server") << ""
                               << "me" << false << false;
    QTest::newRow("no user") << "http://tv:8080"
                             << "" << false << false;
    QTest::newRow("both, no password needed") << "http://tv:8080"
                                              << "me" << false << true;
    // The fields are tested for being empty without trimming, unlike the guide address in
    // loadButton_data, where blanks alone keep the button off.
    QTest::newRow("blanks count as filled") << "   "
                                            << " " << false << true;
    QTest::newRow("import running") << "http://tv:8080"
                                    << "me" << true << false;
}

void TestFeatureCardRules::connectButton()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(bool, loading);
    QFETCH(bool, enabled);
    QCOMPARE(XtreamCardUIState::connectEnabled(server, user, loading), enabled);
}

// The address is judged after trimming, so spaces, tabs and line breaks alone count as empty,
// while blanks around a real address do no harm. A running load turns the button off whatever the
// field holds.
void TestFeatureCardRules::loadButton_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("blanks and line breaks") << " \n\t \r\n" << false << false;
    QTest::newRow("address with blanks around") << "  https://epg.example/tr.xml.gz\n" << false << true;
    QTest::newRow("load running") << "https://epg.example/tr.xml.gz" << true << false;
}

void TestFeatureCardRules::loadButton()
{
    QFETCH(QString, address);
    QFETCH(bool, loading);
    QFETCH(bool, enabled);
    QCOMPARE(XtreamCardUIState::loadEnabled(address, loading), enabled);
}

// Zero channels gives an empty text and not "0 ch", so that a card without a guide has no count to
// show.
void TestFeatureCardRules::guideCount_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("text");
    QTest::newRow("no guide") << 0 << "";
    QTest::newRow("one") << 1 << "1 ch";
    QTest::newRow("forty-two") << 42 << "42 ch";
}

void TestFeatureCardRules::guideCount()
{
    QFETCH(int, channels);
    QFETCH(QString, text);
    QCOMPARE(XtreamCardUIState::guideCountLabel(channels), text);
}

// The function takes the version as an optional, which the table writes as an empty string;
// catalogLine() turns it back into nullopt.
void TestFeatureCardRules::catalogLine_data()
{
    QTest::addColumn<QString>("version"); // empty: the snapshot has none
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("versioned") << "2025.07" << 1200 << "en"
                               << "v2025.07 · 1200 ch";
    QTest::newRow("no version reads 1") << "" << 3 << "en"
                                        << "v1 · 3 ch";
    QTest::newRow("Turkish") << "2025.07" << 1200 << "tr"
                             << "v2025.07 · 1200 kanal";
}

void TestFeatureCardRules::catalogLine()
{
    QFETCH(QString, version);
    QFETCH(int, channels);
    QFETCH(QString, language);
    QFETCH(QString, text);
    const std::optional<QString> v = version.isEmpty() ? std::nullopt : std::optional<QString>(version);
    // The language lookup is dereferenced unchecked, so the rows may only use codes that
    // NimbLanguage knows.
    QCOMPARE(FeatureCardsUIState::catalogLine(v, channels, *NimbLanguage::fromRawValue(language)), text);
}

// Two flags choose the wording: appImage decides between installing and showing the file,
// downloaded decides whether the text still announces a download.
void TestFeatureCardRules::installLabel_data()
{
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("appImage");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("AppImage, not yet downloaded") << false << true << "en"
                                                  << "Download & Install v2.4.0";
    QTest::newRow("AppImage, verified image on disk") << true << true << "en"
                                                      << "Install v2.4.0 & Restart";
    QTest::newRow("AppImage, Turkish") << true << true << "tr"
                                       << "v2.4.0 Kur & Yeniden Başlat";
    QTest::newRow("no AppImage, not yet downloaded") << false << false << "en"
                                                     << "Download & Show v2.4.0 in File Manager";
    // Outside an AppImage the file is only shown in the file manager, so the label must not
    // promise an install or a restart.
    QTest::newRow("no AppImage, never says restart") << true << false << "en"
                                                     << "Show Verified v2.4.0 in File Manager";
    QTest::newRow("no AppImage, Turkish") << true << false << "tr"
                                          << "Doğrulanmış v2.4.0 Dosyasını Dosya Yöneticisinde Göster";
}

void TestFeatureCardRules::installLabel()
{
    QFETCH(bool, downloaded);
    QFETCH(bool, appImage);
    QFETCH(QString, language);
    QFETCH(QString, text);
    QCOMPARE(
        FeatureCardsUIState::installLabel(u"2.4.0"_s, downloaded, appImage, *NimbLanguage::fromRawValue(language)), text);
}

// The same moment is written in the manner of the given locale: 14:05 is 2:05 PM in US English and
// 14:05 in Turkish. Without a check the text is empty.
void TestFeatureCardRules::lastChecked_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("never checked") << false << "en_US"
                                   << "";
    QTest::newRow("US hours") << true << "en_US"
                              << "2:05 PM";
    QTest::newRow("Turkish hours") << true << "tr_TR"
                                   << "14:05";
}

void TestFeatureCardRules::lastChecked()
{
    QFETCH(bool, checked);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    // The moment of the check as the computer's clock read it.
    const QDateTime at(QDate(2026, 3, 4), QTime(14, 5, 40));
    // The moment is built in local time and passed as UTC, so the label has to convert it back. In
    // a time zone other than UTC, printing it unconverted would fail the test. The 40 seconds are
    // dropped, not rounded up to 14:06.
    const std::optional<QDateTime> checkedAt = checked ? std::optional<QDateTime>(at.toUTC()) : std::nullopt;
    // Some locale data puts a narrow no-break space (U+202F) before PM. Replacing it with a blank
    // lets one expected text fit either form.
    QCOMPARE(FeatureCardsUIState::lastCheckedLabel(checkedAt, QLocale(locale)).replace(QChar(0x202F), u' '), text);
}

// Ties each profile to its two limits: eco 16 and 300 MB, balanced 24 and 600 MB, high 32 and 1200
// MB. The Turkish row shows that the buffer's label is translated while the numbers stay as they
// are.
void TestFeatureCardRules::memoryLine_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("eco") << "eco"
                         << "en"
                         << "Logo RAM ≤ 16 MB · Live buffer ≤ 300 MB";
    QTest::newRow("balanced") << "balanced"
                              << "en"
                              << "Logo RAM ≤ 24 MB · Live buffer ≤ 600 MB";
    QTest::newRow("high in Turkish") << "high"
                                     << "tr"
                                     << "Logo RAM ≤ 32 MB · Canlı önbellek ≤ 1200 MB";
}

void TestFeatureCardRules::memoryLine()
{
    QFETCH(QString, profile);
    QFETCH(QString, language);
    QFETCH(QString, text);
    // Both lookups are dereferenced without a check, so a misspelt profile or language in the
    // table is an error in the test itself and not a case it covers.
    QCOMPARE(FeatureCardsUIState::memoryLine(*performanceProfileFromRaw(profile), *NimbLanguage::fromRawValue(language)),
        text);
}

// The set column separates a missing path from an empty one; both must give an empty name.
void TestFeatureCardRules::folderName_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("no folder") << false << ""
                               << "";
    QTest::newRow("empty path is no folder") << true << ""
                                             << "";
    QTest::newRow("last component") << true << "/home/me/Cloud Drive/TV"
                                    << "TV";
    // Taking the text after the last slash would give an empty name here, so the trailing slash
    // has to be ignored.
    QTest::newRow("trailing slash") << true << "/home/me/Cloud Drive/TV/"
                                    << "TV";
    // The root has no last component, so the path itself serves as the name.
    QTest::newRow("root") << true << "/"
                          << "/";
}

void TestFeatureCardRules::folderName()
{
    QFETCH(bool, set);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(FeatureCardsUIState::folderName(set ? std::optional<QString>(path) : std::nullopt), name);
}

// The label gets one total, so the caller adds the two lists: 400 + 12 = 412. An empty history
// still prints its count as (0).
void TestFeatureCardRules::clearHistoryLabel_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("400 watched and 12 skipped") << 412 << "en"
                                                << "Clear Watched & Skipped (412)";
    QTest::newRow("none, Turkish") << 0 << "tr"
                                   << "İzlenen & Geçilen Geçmişi Temizle (0)";
}

void TestFeatureCardRules::clearHistoryLabel()
{
    QFETCH(int, entries);
    QFETCH(QString, language);
    QFETCH(QString, text);
    QCOMPARE(FeatureCardsUIState::clearHistoryLabel(entries, *NimbLanguage::fromRawValue(language)), text);
}

// The password must go when the import starts, not when it succeeds, while address, user name and
// the guide switch survive a failure so that the user can try again.
void TestFeatureCardRules::connectForgetsPasswordEvenWhenImportFails()
{
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    // The 403 makes the import fail in a controlled way, without leaving this computer.
    server.route(u"/player_api.php"_s, NimbLoopbackHttpServer::Response::withStatus(403));
    ops::Fixture fx(ops::library({}));
    XtreamCardUIState ui;
    ui.setViewModel(fx.vm.get());
    const QString address = u"http://127.0.0.1:%1"_s.arg(server.port());
    ui.setServerURL(address);
    ui.setUsername(u"me"_s);
    ui.setPassword(u"secret"_s);
    // Switched off so that the check after the import can tell a kept choice from a reset one.
    ui.setAutoLoadXMLTV(false);
    QVERIFY(ui.canConnect());

    // The checks right after this call run before control returns to the event loop, so they see
    // the state connectServer() itself leaves behind.
    ui.connectServer();
    // Gone before the import has any result; the import is running.
    QCOMPARE(ui.password(), QString());
    QVERIFY(fx.vm->library()->isLoadingXtream());
    QVERIFY(!ui.canConnect());
    // Waiting here runs the event loop, which lets the request finish. The limit is generous
    // because only the end of the import matters, not its speed.
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->library()->isLoadingXtream(), 20000);
    QVERIFY(ui.canConnect());
    QCOMPARE(ui.serverURL(), address);
    QCOMPARE(ui.username(), u"me"_s);
    QVERIFY(!ui.autoLoadXMLTV());
    // At least one request proves that the import reached the server; the exact number is left
    // open.
    QVERIFY(server.requestCount(u"/player_api.php"_s) >= 1);
    QVERIFY(!fx.shownToasts.isEmpty());
    QVERIFY(fx.shownToasts.last().isError);
}

// Two input states share one view model with a saved address. The empty one takes it over, the
// other keeps what was typed, so filling never overwrites the user's input.
void TestFeatureCardRules::savedGuideAddressFillsOnlyAnEmptyField()
{
    TVLibrarySnapshot seed = ops::library({});
    // The address has to be in the snapshot before the fixture is built from it.
    seed.xmltvURLString = u"https://epg.example/saved.xml.gz"_s;
    ops::Fixture fx(seed);
    XtreamCardUIState empty;
    empty.setViewModel(fx.vm.get());
    empty.fillSavedGuideAddress();
    QCOMPARE(empty.xmltvURL(), u"https://epg.example/saved.xml.gz"_s);

    XtreamCardUIState typed;
    typed.setViewModel(fx.vm.get());
    typed.setXmltvURL(u"https://epg.example/mine.xml"_s);
    typed.fillSavedGuideAddress();
    QCOMPARE(typed.xmltvURL(), u"https://epg.example/mine.xml"_s);
}

void TestFeatureCardRules::presetChipsFollowTheLanguage()
{
    ops::Fixture fx(ops::library({}));
    // Sets the language explicitly, so the first comparison does not depend on the one the fixture
    // starts with.
    fx.vm->storeLanguage(NimbLanguage::en);
    XtreamCardUIState ui;
    ui.setViewModel(fx.vm.get());
    // Reads the model anew at each call, so the second comparison sees its present rows and not a
    // stored copy.
    const auto labels = [&] {
        QStringList out;
        QAbstractListModel *model = ui.presets();
        for (int row = 0; row < model->rowCount(); ++row) {
            // The role is looked up by name, as QML does, so the test does not depend on role
            // numbers.
            const QString label = model->index(row).data(model->roleNames().key("label")).toString();
            // Cuts after the first blank, so a flag followed by "Turkey EPG" leaves "Turkey EPG".
            // A label without a blank would stay whole, since indexOf then gives -1 and the cut
            // starts at 0.
            out << label.mid(label.indexOf(u' ') + 1); // after the flag and one blank
        }
        return out;
    };
    QCOMPARE(labels(),
        (QStringList {
            u"Turkey EPG"_s, u"UK EPG"_s, u"Germany EPG"_s, u"France EPG"_s, u"Italy EPG"_s, u"Spain EPG"_s }));
    // The same input state is kept across the switch, so its labels must follow the view model's
    // language without being set up again.
    fx.vm->storeLanguage(NimbLanguage::tr);
    QCOMPARE(labels(),
        (QStringList { u"Türkiye EPG"_s, u"İngiltere EPG"_s, u"Almanya EPG"_s, u"Fransa EPG"_s, u"İtalya EPG"_s,
            u"İspanya EPG"_s }));
}

// The Q_OBJECT class is declared in this .cpp, so the moc output has to be included after it for
// the test to link.
NIMB_TEST_GUILESS_MAIN(TestFeatureCardRules)
#include "tst_feature_card_rules.moc"
