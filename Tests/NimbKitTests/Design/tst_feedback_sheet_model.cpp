// The feedback form's state: a new form, attach-time limits (count and size,
// with exactly 5 MiB accepted), file choosing (order, unreadable files, MIME
// types), pasting, removal, and a send through a loopback endpoint in its
// three states (sending, received, failed) with "Send Another Note".
#include "NimbDefaults.h"
#include "NimbFeedbackService.h"
#include "NimbFeedbackSheetModel.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each test drives its own model through the public interface, while init() supplies a fresh
// folder for files to attach and a fresh server to send to. The clipboard is shared by the whole
// process, so tests that paste set its content first.
class TestFeedbackSheetModel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and again before each data row, so nothing
    // carries over in the folder or the server's request list.
    void init();

    void newFormIsEmpty();
    void attachLimits_data();
    void attachLimits();
    void chosenFilesInOrder();
    void mimeTypes_data();
    void mimeTypes();
    void pasting();
    void removingKeepsTheOthersInOrder();
    void sendReceiveAndAnother();
    void failedSendKeepsTheInput();

private:
    QString writeFile(const QString &name, qsizetype bytes);
    NimbFeedbackScreenshot shotOf(qsizetype bytes);
    void fill(NimbFeedbackSheetModel &model);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<NimbLoopbackHttpServer> m_server;
};

void TestFeedbackSheetModel::init()
{
    // A value inherited from the caller's environment must not influence the tests.
    qunsetenv(NimbFeedbackService::baseURLEnvironmentVariable);
    // Banners are compared as English text, so the language is pinned.
    NimbLanguage::setCurrent(NimbLanguage::en);
    // Replacing the old object also deletes the previous folder with its files.
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<NimbLoopbackHttpServer>();
    // Must succeed before fill() asks the server for its URL.
    QVERIFY(m_server->listen());
}

// Creates a file of exactly `bytes` bytes; 0 still creates it, only empty. The local QFile is
// closed on return, so the caller sees the complete content. A failure ends the run through
// qFatal, since QVERIFY returns without a value and cannot be used here.
QString TestFeedbackSheetModel::writeFile(const QString &name, qsizetype bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QByteArray(bytes, 'x'));
    return path;
}

// The data is filler, not a decodable PNG. Tests that attach it rely on attach() looking at size
// and count, not at the picture.
NimbFeedbackScreenshot TestFeedbackSheetModel::shotOf(qsizetype bytes)
{
    NimbFeedbackScreenshot shot;
    shot.filename = QStringLiteral("shot.png");
    shot.mimeType = QStringLiteral("image/png");
    shot.data = QByteArray(bytes, 'p');
    return shot;
}

// Fills in everything a valid send needs, aimed at this test's server. setProperty() with a
// misspelt name would quietly create a dynamic property instead of setting the field, so the names
// must match the model's properties exactly.
void TestFeedbackSheetModel::fill(NimbFeedbackSheetModel &model)
{
    model.setProperty("appName", QStringLiteral("NimbTV"));
    model.setProperty("shortVersion", QStringLiteral("2.4.0"));
    model.setProperty("buildNumber", QStringLiteral("240"));
    model.setProperty("baseURL", m_server->url(QString()).toString());
    model.setProperty("email", QStringLiteral("me@example.com"));
    model.setProperty("senderName", QStringLiteral("Ada"));
    model.setProperty("subject", QStringLiteral("Guide"));
    model.setProperty("message", QStringLiteral("The guide skips a row after midnight."));
    // Differs from the default "feature", so a later check can tell a kept kind from a reset one.
    model.setKind(QStringLiteral("bug"));
}

void TestFeedbackSheetModel::newFormIsEmpty()
{
    NimbFeedbackSheetModel model;
    QCOMPARE(model.kind(), QStringLiteral("feature"));
    for (const char *field : { "email", "senderName", "subject", "message" })
        QVERIFY(model.property(field).toString().isEmpty());
    QCOMPARE(model.screenshots()->rowCount(), 0);
    QVERIFY(model.errorMessage().isEmpty() && model.statusHint().isEmpty() && !model.hasReceipt());
    // The direction follows the model's own language code, and going from Arabic to Turkish shows
    // that it switches back too.
    model.setLanguageCode(QStringLiteral("ar"));
    QVERIFY(model.isRightToLeft());
    model.setLanguageCode(QStringLiteral("tr"));
    QVERIFY(!model.isRightToLeft());
    // The titles follow the model's language as well, although init() set the global one to
    // English.
    QCOMPARE(model.kinds().first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Hata Bildirimi"));
}

void TestFeedbackSheetModel::attachLimits_data()
{
    QTest::addColumn<int>("already");
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QString>("banner");
    // The limit is 5 * 1024 * 1024 = 5242880 bytes and is inclusive, although the banner says
    // "smaller than 5 MB".
    QTest::newRow("exactly 5 MiB") << 0 << qsizetype(5242880) << true << "";
    QTest::newRow("one byte over") << 0 << qsizetype(5242881) << false << "Each screenshot must be smaller than 5 MB.";
    // Four already attached plus this one makes five, the last that fits.
    QTest::newRow("fifth") << 4 << qsizetype(10) << true << "";
    QTest::newRow("sixth") << 5 << qsizetype(10) << false << "You can attach up to 5 screenshots.";
}

void TestFeedbackSheetModel::attachLimits()
{
    QFETCH(int, already);
    QFETCH(qsizetype, bytes);
    QFETCH(bool, attached);
    QFETCH(QString, banner);
    NimbFeedbackSheetModel model;
    for (int i = 0; i < already; ++i)
        QVERIFY(model.attach(shotOf(10)));
    QCOMPARE(model.attach(shotOf(bytes)), attached);
    // A refused screenshot leaves the list as it was: the "sixth" row expects 5 + 0 = 5.
    QCOMPARE(model.screenshots()->rowCount(), already + (attached ? 1 : 0));
    QCOMPARE(model.errorMessage(), banner);
}

void TestFeedbackSheetModel::chosenFilesInOrder()
{
    NimbFeedbackSheetModel model;
    // A too large file is refused, an empty and a missing one are skipped
    // silently, the next ones still attach; at five the rest are ignored.
    const QList<QUrl> files { QUrl::fromLocalFile(writeFile(QStringLiteral("a.png"), 100)),
        QUrl::fromLocalFile(writeFile(QStringLiteral("big.png"), 5242881)),
        QUrl::fromLocalFile(writeFile(QStringLiteral("empty.png"), 0)),
        QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("missing.png"))),
        QUrl::fromLocalFile(writeFile(QStringLiteral("b.JPG"), 200)) };
    model.attachFiles(files);
    QCOMPARE(model.screenshots()->rowCount(), 2);
    QCOMPARE(model.screenshots()->screenshots().at(0).filename, QStringLiteral("a.png"));
    // The type comes from the name, whatever its case: the file itself holds nothing but the
    // letter x.
    QCOMPARE(model.screenshots()->screenshots().at(1).mimeType, QStringLiteral("image/jpeg"));
    // The banner raised by big.png outlives the successful attach of b.JPG after it.
    QCOMPARE(model.errorMessage(), QStringLiteral("Each screenshot must be smaller than 5 MB."));

    // With 4 attached, choosing 3 attaches the first and shows the banner.
    model.attach(shotOf(1));
    // Two from the files plus these two make four, leaving a single free place.
    model.attach(shotOf(1));
    model.attachFiles({ QUrl::fromLocalFile(writeFile(QStringLiteral("c.gif"), 10)),
        QUrl::fromLocalFile(writeFile(QStringLiteral("d.gif"), 10)),
        QUrl::fromLocalFile(writeFile(QStringLiteral("e.gif"), 10)) });
    QCOMPARE(model.screenshots()->rowCount(), 5);
    // The free place goes to the first file in the given order.
    QCOMPARE(model.screenshots()->screenshots().last().filename, QStringLiteral("c.gif"));
    QCOMPARE(model.errorMessage(), QStringLiteral("You can attach up to 5 screenshots."));
    // A cancelled picker clears the banner.
    model.clearError();
    QVERIFY(model.errorMessage().isEmpty());
}

void TestFeedbackSheetModel::mimeTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::newRow("JPG in capitals") << "a.JPG"
                                     << "image/jpeg";
    QTest::newRow("jpeg") << "a.jpeg"
                          << "image/jpeg";
    QTest::newRow("webp") << "a.webp"
                          << "image/webp";
    QTest::newRow("gif") << "a.Gif"
                         << "image/gif";
    QTest::newRow("png") << "a.png"
                         << "image/png";
    // An extension outside the known ones falls back to PNG, and so does a name without any
    // extension.
    QTest::newRow("other") << "a.bmp"
                           << "image/png";
    QTest::newRow("none") << "shot"
                          << "image/png";
}

void TestFeedbackSheetModel::mimeTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QCOMPARE(NimbFeedbackSheetModel::mimeTypeForFileName(name), mime);
}

void TestFeedbackSheetModel::pasting()
{
    NimbFeedbackSheetModel model;
    model.setLanguageCode(QStringLiteral("en"));
    // Replaces whatever an earlier test or the desktop left on the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("no image"));
    model.pasteFromClipboard();
    QCOMPARE(model.statusHint(),
        QStringLiteral("No image found on the clipboard right now. Take a screenshot first, then click Paste."));
    // Finding no image is a hint, not an error.
    QVERIFY(model.errorMessage().isEmpty());

    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    model.pasteFromClipboard();
    QCOMPARE(model.screenshots()->rowCount(), 1);
    QCOMPARE(model.statusHint(), QStringLiteral("Screenshot pasted from clipboard."));

    // At five, pasting shows the banner and leaves the hint as it was.
    for (int i = 0; i < 4; ++i)
        model.attach(shotOf(1));
    // The clipboard still holds the image, so only the count, 1 + 4 = 5, can be the reason for
    // refusing.
    model.pasteFromClipboard();
    QCOMPARE(model.screenshots()->rowCount(), 5);
    QCOMPARE(model.errorMessage(), QStringLiteral("You can attach up to 5 screenshots."));
    QCOMPARE(model.statusHint(), QStringLiteral("Screenshot pasted from clipboard."));
}

void TestFeedbackSheetModel::removingKeepsTheOthersInOrder()
{
    NimbFeedbackSheetModel model;
    for (int i = 1; i <= 3; ++i) {
        NimbFeedbackScreenshot shot = shotOf(i);
        // shotOf() gives every screenshot the same name, so distinct ones are needed to see which
        // is left.
        shot.filename = QStringLiteral("%1.png").arg(i);
        model.attach(shot);
    }
    // Removal goes by id, not by row, so the id of row 1 ("2.png") is read through its role first.
    const QString middle
        = model.screenshots()->data(model.screenshots()->index(1), NimbFeedbackScreenshotListModel::IdRole).toString();
    model.removeScreenshot(middle);
    QCOMPARE(model.screenshots()->rowCount(), 2);
    QCOMPARE(model.screenshots()->screenshots().at(0).filename, QStringLiteral("1.png"));
    QCOMPARE(model.screenshots()->screenshots().at(1).filename, QStringLiteral("3.png"));
}

void TestFeedbackSheetModel::sendReceiveAndAnother()
{
    NimbLoopbackHttpServer::Response reply = NimbLoopbackHttpServer::Response::ok(
        R"({"reference_code":"FB-77","attachments_count":1,"message":"Received."})", "application/json");
    // Keeps the request in flight long enough to observe the sending state, edit a field and
    // submit a second time.
    reply.delayMs = 300;
    m_server->route(QStringLiteral("/api/v1/feedback"), reply);
    NimbFeedbackSheetModel model;
    fill(model);
    model.attach(shotOf(20));
    QGuiApplication::clipboard()->setText(QStringLiteral("no image"));
    model.pasteFromClipboard(); // a hint that survives the send

    // Returns before the reply arrives; the receipt can only come once the event loop runs.
    model.submitFeedback();
    QVERIFY(model.isSubmitting());
    // Edits while sending do not reach the note.
    model.setProperty("subject", QStringLiteral("Changed later"));
    model.submitFeedback(); // ignored while one is in flight
    // Runs the event loop until the receipt is there or the wait times out, which 300 ms stays
    // well below.
    QTRY_VERIFY(model.hasReceipt());
    QVERIFY(!model.isSubmitting());
    // A single request shows that the second submit was dropped, not queued.
    QCOMPARE(m_server->requests().size(), 1);
    // The body carries the subject as it stood at the first submit, so the note is fixed at that
    // moment.
    QVERIFY(m_server->requests().first().body.contains("Guide"));
    QVERIFY(!m_server->requests().first().body.contains("Changed later"));
    // This code appears nowhere but in the server's JSON, so the receipt must have been read from
    // the reply.
    QCOMPARE(model.receiptReference(), QStringLiteral("FB-77"));
    QCOMPARE(model.receiptAttachments(), 1);
    QCOMPARE(model.receiptMessage(), QStringLiteral("Received."));

    // Keeps what describes the sender, along with the kind, and clears what belongs to the sent
    // note: subject, message and screenshots.
    model.sendAnotherNote();
    QVERIFY(!model.hasReceipt());
    QCOMPARE(model.kind(), QStringLiteral("bug"));
    QCOMPARE(model.property("email").toString(), QStringLiteral("me@example.com"));
    QCOMPARE(model.property("senderName").toString(), QStringLiteral("Ada"));
    QVERIFY(model.property("subject").toString().isEmpty() && model.property("message").toString().isEmpty());
    QCOMPARE(model.screenshots()->rowCount(), 0);
    // The hint from the failed paste before the send is still there.
    QVERIFY(!model.statusHint().isEmpty());
}

void TestFeedbackSheetModel::failedSendKeepsTheInput()
{
    NimbFeedbackSheetModel model;
    fill(model);
    model.setProperty("email", QStringLiteral("not an address"));
    model.submitFeedback();
    // Waiting works whether the model rejects the address at once or through the event loop.
    QTRY_VERIFY(!model.isSubmitting());
    QCOMPARE(model.errorMessage(), QStringLiteral("Please enter a valid email address."));
    QVERIFY(!model.hasReceipt());
    QCOMPARE(model.property("message").toString(), QStringLiteral("The guide skips a row after midnight."));
    // The bad address is caught before anything goes over the network.
    QCOMPARE(m_server->requests().size(), 0);

    m_server->route(QStringLiteral("/api/v1/feedback"), NimbLoopbackHttpServer::Response::withStatus(500, "busy"));
    // Only the address is corrected; the other fields still hold what fill() set, so this submit
    // gets as far as the server.
    model.setProperty("email", QStringLiteral("me@example.com"));
    model.submitFeedback();
    QTRY_VERIFY(!model.isSubmitting());
    // Just the presence of a banner is checked here, not its wording.
    QVERIFY(!model.errorMessage().isEmpty());
    // One request in total: the rejected attempt sent none, and the 500 reply had not led to a
    // second one when sending ended.
    QCOMPARE(m_server->requests().size(), 1);
}

// The clipboard tests need a QGuiApplication, hence the GUI variant of the main function.
NIMB_TEST_GUI_MAIN(TestFeedbackSheetModel)
#include "tst_feedback_sheet_model.moc"
