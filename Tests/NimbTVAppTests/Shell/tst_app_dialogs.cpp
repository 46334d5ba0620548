// The delegate's real dialogs under Xvfb: the missing-ffmpeg alert in both
// languages (its install command reaches the clipboard) and the question a
// channel pack opened from the file manager asks before it merges. Each dialog
// is kept as a picture in NIMB_SCREENSHOT_DIR, else this build folder.
#include "NimbTVAppDelegate.h"
#include "NimbTVBundleDocument.h"
#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "NimbTestMain.h"
#include "TVServicesController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <memory>

namespace {

// The message box the delegate has open, if any.
QMessageBox *openMessageBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Hidden boxes are skipped because a dismissed dialog can stay among the top-level widgets
        // until it is deleted. The waits for `!openMessageBox()` rely on this.
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Labels come back in the order `buttons()` gives them, without the ampersands that mark keyboard
// mnemonics. `text()` returns a copy, so the button itself keeps its mnemonic.
QStringList buttonTexts(const QMessageBox *box)
{
    QStringList texts;
    for (const QAbstractButton *button : box->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    return texts;
}

// The label must match exactly once ampersands are removed. The result is nullptr when no button
// matches, and callers click it directly, so pass a label the box is known to carry.
QAbstractButton *buttonNamed(const QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    return nullptr;
}

} // namespace

// Both tests are data-driven and run once per language. Each run builds its own delegate and
// library, but the temporary directory and the application clipboard are shared between runs.
class TestAppDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the first delegate gets lib1/library.json and the next
    // lib2/library.json. A profile merged in one row therefore never shows up in the next row's
    // counts.
    int m_libraries = 0;

    // A delegate on a library of its own, in the given language.
    std::unique_ptr<NimbTVAppDelegate> makeDelegate(const QString &language)
    {
        NimbTVAppDelegate::Options options;
        options.libraryPath = m_dir.filePath(QStringLiteral("lib%1/library.json").arg(++m_libraries));
        options.createVideoSurface = false;
        // fakesink discards what it receives, so no video output is needed. Making the element
        // requires `gst_init`, which `initTestCase` has already run.
        options.primaryVideoSink = gst_element_factory_make("fakesink", nullptr);
        auto delegate = std::make_unique<NimbTVAppDelegate>(options);
        // The language is set before any dialog is raised, since the expected titles, buttons and
        // toasts are all in the row's language.
        delegate->viewModel()->setLanguageCode(language);
        return delegate;
    }

    static bool keepScreenshot(QWidget *widget, const QString &name)
    {
        // The image format follows from the suffix of `name`. The result is false if the file
        // can't be written, which fails the calling test.
        return widget->grab().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(name));
    }

private slots:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY(m_dir.isValid());
    }

    // Column names and types must match the QFETCH lines in the test of the same name.
    void missingFFmpegAlert_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("copyButton");
        QTest::addColumn<QString>("cancelButton");
        QTest::addColumn<QString>("copiedToast");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("English") << "en"
                                 << "ffmpeg Required for Recording"
                                 << "Copy Install Command"
                                 << "Cancel"
                                 << "Copied `sudo apt install ffmpeg`"
                                 << "k-ffmpeg-dialog-en.png";
        QTest::newRow("Turkish") << "tr"
                                 << "Yayın Kaydı İçin ffmpeg Gerekli"
                                 << "Kurulum Komutunu Kopyala"
                                 << "Vazgeç"
                                 << "`sudo apt install ffmpeg` panoya kopyalandı"
                                 << "k-ffmpeg-dialog-tr.png";
    }

    // The alert names the command in its text, offers the two buttons in
    // order, and its first button puts the command on the clipboard; Cancel
    // copies nothing.
    void missingFFmpegAlert()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, copyButton);
        QFETCH(QString, cancelButton);
        QFETCH(QString, copiedToast);
        QFETCH(QString, screenshot);
        auto delegate = makeDelegate(language);
        NimbTVViewModel *vm = delegate->viewModel();
        // A known marker replaces whatever an earlier row left. Without it, the command copied in
        // the English row could satisfy the Turkish row's copy check.
        QApplication::clipboard()->setText(QStringLiteral("before"));

        vm->services()->presentMissingFFmpegAlert();
        QMessageBox *box = nullptr;
        // The assignment sits inside the condition so that the search is repeated on every poll,
        // for up to ten seconds, until a box is visible.
        QTRY_VERIFY_WITH_TIMEOUT((box = openMessageBox()) != nullptr, 10000);
        QCOMPARE(box->windowTitle(), title);
        // Only the ending is compared: the command is the same in both languages, while the text
        // before it is translated. On failure the full text is printed.
        QVERIFY2(box->text().endsWith(QStringLiteral("\n\nsudo apt install ffmpeg")), qPrintable(box->text()));
        QCOMPARE(buttonTexts(box), (QStringList { copyButton, cancelButton }));
        QTest::qWait(200); // let the window manager-less server draw it once
        QVERIFY(keepScreenshot(box, screenshot));

        // Cancel is tried first, while the clipboard still holds the marker; after a copy there
        // would be nothing to tell the two outcomes apart.
        buttonNamed(box, cancelButton)->click();
        QTRY_VERIFY(!openMessageBox());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

        vm->services()->presentMissingFFmpegAlert();
        // The box is looked up again because the earlier pointer belongs to the dismissed dialog.
        QTRY_VERIFY_WITH_TIMEOUT((box = openMessageBox()) != nullptr, 10000);
        buttonNamed(box, copyButton)->click();
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("sudo apt install ffmpeg"));
        // Compared without waiting, so the toast has to be set by the time the copied text is seen
        // on the clipboard.
        QCOMPARE(vm->toastMessageQml(), copiedToast);
    }

    void packQuestion_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("importedToast");
        QTest::addColumn<QString>("screenshot");
        // The counts describe the pack built in `packQuestion`: one profile with three channels
        // and two empty lists. Change them together.
        QTest::newRow("English") << "en"
                                 << "Import Channel Pack?"
                                 << "Merge NimbTV-Pack.nimbtv? +1 profile, +3 channels, 0 mosaics, 0 daily rules."
                                 << QStringList { "Yes", "No" } << "Imported +1 profiles, +3 channels"
                                 << "k-pack-question.png";
        QTest::newRow("Turkish")
            << "tr"
            << "Kanal Paketi İçe Aktarılsın mı?"
            << "NimbTV-Pack.nimbtv birleştirilsin mi? +1 profil, +3 kanal, 0 mozaik, 0 günlük kural."
            << QStringList { "Evet", "Hayır" } << "İçe aktarıldı: +1 profil, +3 kanal"
            << "k-pack-question-tr.png";
    }

    // A pack opened from outside: the question says what it adds, No leaves
    // the library as it was, and only Yes merges it.
    void packQuestion()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, question);
        QFETCH(QStringList, buttons);
        QFETCH(QString, importedToast);
        QFETCH(QString, screenshot);
        auto delegate = makeDelegate(language);
        NimbTVViewModel *vm = delegate->viewModel();
        QList<TVChannel> channels;
        for (int i = 1; i <= 3; ++i)
            channels << TVChannel::make({ .id = QUuid::createUuid(),
                .name = QStringLiteral("Kanal %1").arg(i),
                .sourceKind = TVChannelSourceKind::iptvStream,
                .queryOrURL = QStringLiteral("http://127.0.0.1:9/k%1.m3u8").arg(i) });
        const TVProfile family
            = TVProfile::make({ .id = QUuid::createUuid(), .name = QStringLiteral("Family"), .channels = channels });
        // The file name is quoted in the expected question of both rows. Each row writes the same
        // path, and WriteOnly truncates the previous pack.
        const QString pack = m_dir.filePath(QStringLiteral("NimbTV-Pack.nimbtv"));
        QFile file(pack);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(NimbTVBundleDocument::forExport({ family }, {}, {}, QDateTime::currentDateTimeUtc()).encodeJSON());
        // Closing flushes the buffered JSON to disk before the delegate is asked to read it.
        file.close();

        // Later checks are relative to this count, so the test doesn't depend on how many profiles
        // a new library starts with.
        const qsizetype before = vm->library()->profiles().size();
        // No comes first so that both passes start from the same library and can expect the same
        // question.
        for (const bool accept : { false, true }) {
            delegate->openUrls({ QUrl::fromLocalFile(pack) });
            QMessageBox *box = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((box = openMessageBox()) != nullptr, 10000);
            QCOMPARE(box->windowTitle(), title);
            QCOMPARE(box->text(), question);
            // Buttons are found by their standard role, so their order isn't tested here. The
            // texts are compared unstripped, so a mnemonic ampersand would fail.
            QCOMPARE(
                (QStringList { box->button(QMessageBox::Yes)->text(), box->button(QMessageBox::No)->text() }), buttons);
            // Nothing may be merged while the question is still open. In the second pass this also
            // catches a merge that landed late after No.
            QCOMPARE(vm->library()->profiles().size(), before);
            if (accept) {
                QTest::qWait(200);
                QVERIFY(keepScreenshot(box, screenshot));
            }
            box->button(accept ? QMessageBox::Yes : QMessageBox::No)->click();
            QTRY_VERIFY(!openMessageBox());
            // The pack is read off the GUI thread: the merge lands a moment later.
            QTRY_COMPARE(vm->library()->profiles().size(), before + (accept ? 1 : 0));
        }
        // A merged profile is expected at the end of the list.
        QCOMPARE(vm->library()->profiles().last().name, QStringLiteral("Family"));
        QCOMPARE(vm->toastMessageQml(), importedToast);
    }
};

// Widgets need a full QApplication. The moc include below is required because the Q_OBJECT class
// is defined in this source file.
NIMB_TEST_MAIN_WITH_APP(QApplication, TestAppDialogs)
#include "tst_app_dialogs.moc"
