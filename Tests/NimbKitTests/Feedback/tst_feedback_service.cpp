// The feedback service against a loopback feedback endpoint: what is checked
// before sending, the multipart note the server receives, how replies become a
// receipt or an error, the web form's address and the clipboard screenshot.

#include "NimbAwait.h"
#include "NimbDefaults.h"
#include "NimbFeedbackService.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"

#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUrlQuery>

using Shots = QList<NimbFeedbackScreenshot>;
Q_DECLARE_METATYPE(NimbFeedbackError::Case)

namespace {

// The data is a run of the letter x, not a real PNG. That is enough here, since the sending tests
// look at count, size, name and bytes and never decode the picture.
NimbFeedbackScreenshot shotOf(qint64 bytes, const QString &name = QStringLiteral("a.png"))
{
    NimbFeedbackScreenshot shot;
    shot.filename = name;
    shot.mimeType = QStringLiteral("image/png");
    shot.data = QByteArray(bytes, 'x');
    return shot;
}

// The multipart body expected below carries only the first text, 2.4.0, as app_version.
const NimbAppVersion kVersion { QStringLiteral("2.4.0"), QStringLiteral("240") };

} // namespace

// Qt Test runs init() before every test and every row of a table, so each starts with its own
// server, a request count of zero and no base address left over from the row before.
class TestFeedbackService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void serverReceivesTheMultipartNote();
    void multipartBodyIsExact();
    void replies_data();
    void replies();
    void unreachableServerIsANetworkFailure();
    void onlySecureOrLoopbackEndpoints_data();
    void onlySecureOrLoopbackEndpoints();
    void baseURL_data();
    void baseURL();
    void webFeedbackURL_data();
    void webFeedbackURL();
    void clipboardScreenshot();

private:
    // Submits to the loopback server and waits for the outcome, a receipt or an error. The sender
    // comes last here but before the subject in submit(), so the two texts are easily swapped when
    // this is edited.
    NimbSettled<NimbFeedbackReceipt> send(const QString &email, const QString &message, const Shots &shots,
        NimbFeedbackKind kind = NimbFeedbackKind::bug, const QString &subject = QString(),
        const QString &sender = QString())
    {
        return nimbAwait(NimbFeedbackService::submit(QStringLiteral("Radio"), kVersion, kind, email, sender, subject,
            message, shots, NimbLanguage::en, m_server->url(QString()).toString(), &m_network));
    }

    // One manager serves all the tests, while init() replaces the server for each.
    QNetworkAccessManager m_network;
    std::unique_ptr<NimbLoopbackHttpServer> m_server;
};

void TestFeedbackService::init()
{
    // baseURL() sets the variable and the stored value and leaves them behind; clearing both here
    // keeps one row from deciding the next.
    qunsetenv(NimbFeedbackService::baseURLEnvironmentVariable);
    NimbDefaults::standard()->remove(QLatin1String(NimbFeedbackService::baseURLDefaultsKey));
    // The unreachable-server test switches to Turkish and does not switch back.
    NimbLanguage::setCurrent(NimbLanguage::en);
    m_server = std::make_unique<NimbLoopbackHttpServer>();
    QVERIFY(m_server->listen());
    // The reply holds only a code, so the attachment count and the thank-you text of a receipt
    // have to come from the service's own defaults.
    m_server->route(QStringLiteral("/api/v1/feedback"),
        NimbLoopbackHttpServer::Response::ok(R"({"reference_code":"FB-1"})", "application/json"));
}

void TestFeedbackService::checksBeforeSending_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Shots>("shots");
    QTest::addColumn<int>("error"); // -1: sent

    const QString ok = QStringLiteral("It crashes when I zap.");
    QTest::newRow("email trimmed") << " me@x.io \n" << ok << Shots {} << -1;
    QTest::newRow("email without dot") << "me@xio" << ok << Shots {} << int(NimbFeedbackError::invalidEmail);
    // Has an at sign and a dot but only four characters; with the next row it fixes the shortest
    // accepted address at five.
    QTest::newRow("email of four") << "a@b." << ok << Shots {} << int(NimbFeedbackError::invalidEmail);
    QTest::newRow("email of five") << "a@b.c" << ok << Shots {} << -1;
    QTest::newRow("email without at") << "me.x.io" << ok << Shots {} << int(NimbFeedbackError::invalidEmail);
    // Both values are wrong, so the row fixes the order: the email is checked before the message.
    QTest::newRow("bad email before short message") << "nope"
                                                    << "short" << Shots {} << int(NimbFeedbackError::invalidEmail);
    // The message is 14 characters long with its blanks and 9 without, so it must be trimmed
    // before it is counted.
    QTest::newRow("nine characters and blanks") << "me@x.io"
                                                << "  123456789  \n"
                                                << Shots {} << int(NimbFeedbackError::messageTooShort);
    QTest::newRow("ten characters") << "me@x.io"
                                    << "1234567890" << Shots {} << -1;
    // Breaks both screenshot rules at once; the error expected is the one for the number, so that
    // is checked before the sizes.
    QTest::newRow("six screenshots, one too large") << "me@x.io" << ok
                                                    << Shots { shotOf(1), shotOf(1), shotOf(1), shotOf(1), shotOf(1),
                                                           shotOf(NimbFeedbackService::maxScreenshotBytes + 1) }
                                                    << int(NimbFeedbackError::tooManyScreenshots);
    QTest::newRow("five screenshots") << "me@x.io" << ok
                                      << Shots { shotOf(1), shotOf(1), shotOf(1), shotOf(1), shotOf(1) } << -1;
    // The limit itself is still allowed; only a byte beyond it is refused.
    QTest::newRow("exactly 5 MiB") << "me@x.io" << ok << Shots { shotOf(NimbFeedbackService::maxScreenshotBytes) }
                                   << -1;
    // The large screenshot comes second, so checking only the first would not be enough.
    QTest::newRow("one byte more") << "me@x.io" << ok
                                   << Shots { shotOf(1), shotOf(NimbFeedbackService::maxScreenshotBytes + 1) }
                                   << int(NimbFeedbackError::screenshotTooLarge);
}

void TestFeedbackService::checksBeforeSending()
{
    QFETCH(QString, email);
    QFETCH(QString, message);
    QFETCH(Shots, shots);
    QFETCH(int, error);

    auto settled = send(email, message, shots);
    if (error < 0) {
        QVERIFY(settled.value.has_value());
        // Exactly one request: a note must not be sent twice.
        QCOMPARE(m_server->requestCount(QStringLiteral("/api/v1/feedback")), 1);
        return;
    }
    const auto thrown = settled.errorAs<NimbFeedbackError>();
    QVERIFY(thrown.has_value());
    QCOMPARE(int(thrown->kind()), error);
    // No request at all shows that the error was raised before sending and did not come from a
    // reply.
    QCOMPARE(m_server->requestCount(QStringLiteral("/api/v1/feedback")), 0);
}

void TestFeedbackService::serverReceivesTheMultipartNote()
{
    // The quote and the line break would end the filename or the header line early; the body
    // expected below has the name without them, as screen.png.
    NimbFeedbackScreenshot shot = shotOf(3, QStringLiteral("sc\"re\r\nen.png"));
    // The length is given because the data ends in a zero byte, at which a plain C string would
    // stop. It must arrive unchanged.
    shot.data = QByteArray("\x89PNG\r\n\x00", 7);
    // The subject of two letters does not reach the server: the body below expects one made of the
    // application name and the kind.
    auto settled = send(QStringLiteral(" me@x.io "), QStringLiteral("  The guide is empty at night.  "), { shot },
        NimbFeedbackKind::bug, QStringLiteral("ab"));
    // The reply has no count, so the 1 is the number of screenshots sent.
    QCOMPARE(settled.take(),
        (NimbFeedbackReceipt {
            QStringLiteral("FB-1"), 1, QStringLiteral("Thank you! Your feedback has been received.") }));

    // value(0) gives an empty request when none arrived, so the comparisons fail instead of
    // reading past the list.
    const auto request = m_server->requests().value(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QCOMPARE(request.header("User-Agent"), QByteArray("Quenvaris/Radio NimbKit"));
    const QByteArray contentType = request.header("Content-Type");
    // The captured boundary goes into the expected body, since its hexadecimal part is not fixed
    // by the test.
    const QRegularExpression boundaryPattern(QStringLiteral(
        "^multipart/form-data; boundary=(NimbFeedback-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const auto match = boundaryPattern.match(QString::fromUtf8(contentType));
    QVERIFY2(match.hasMatch(), contentType.constData());
    const QByteArray b = "--" + match.captured(1).toUtf8();

    // Each part opens with the delimiter and closes with a line break, so parts can simply be
    // joined; an empty line divides header and value.
    auto part = [&](const char *name, const QByteArray &value) {
        return b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    // The text depends on the machine, so it is taken from the service and only its form is
    // checked at the end.
    const QByteArray os = NimbFeedbackService::currentOSDescription().toUtf8();
    // Compares the whole body, so the order of the fields counts as well. The slug is the name in
    // lower case, the email and message are trimmed, and the bytes E2 80 94 are a long dash in
    // UTF-8. The closing delimiter has two more hyphens.
    const QByteArray expected = part("type", "bug") + part("program_slug", "radio") + part("program_name", "Radio")
        + part("email", "me@x.io") + part("subject", "Radio \xE2\x80\x94 Bug Report")
        + part("message", "The guide is empty at night.") + part("app_version", "2.4.0") + part("os_info", os)
        + part("locale", "en") + part("source", "desktop_app") + b
        + "\r\nContent-Disposition: form-data; name=\"screenshots[]\"; filename=\"screen.png\"\r\n"
          "Content-Type: image/png\r\n\r\n"
        + shot.data + "\r\n" + b + "--\r\n";
    QCOMPARE(request.body, expected);
    QVERIFY(os.startsWith("Linux ") && os.endsWith(")"));
}

void TestFeedbackService::multipartBodyIsExact()
{
    NimbFeedbackScreenshot shot = shotOf(2, QStringLiteral("x.jpg"));
    shot.mimeType = QStringLiteral("image/jpeg");
    // The field with an empty value is missing from the expected body, and the names and values
    // outside ASCII appear as UTF-8 bytes.
    const QByteArray body = NimbFeedbackService::buildMultipartBody(
        QStringLiteral("B"), { { "a", "1" }, { "empty", "" }, { "ü", "ş" } }, { shot });
    QCOMPARE(body,
        QByteArray("--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                   "--B\r\nContent-Disposition: form-data; name=\"\xC3\xBC\"\r\n\r\n\xC5\x9F\r\n"
                   "--B\r\nContent-Disposition: form-data; name=\"screenshots[]\"; filename=\"x.jpg\"\r\n"
                   "Content-Type: image/jpeg\r\n\r\nxx\r\n--B--\r\n"));

    // A new-app idea is never filed under the sending application.
    QVERIFY(send(QStringLiteral("me@x.io"), QStringLiteral("A radio alarm clock app"), {}, NimbFeedbackKind::newApp)
                .value.has_value());
    // The slug is new_app although send() passes Radio as the application name.
    QVERIFY(m_server->requests().value(0).body.contains("name=\"program_slug\"\r\n\r\nnew_app\r\n"));
}

void TestFeedbackService::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // receipt "code|count|message", or the error text

    // Values from the server win over the defaults: 4 is kept although two screenshots are sent,
    // and the empty message stays empty.
    QTest::newRow("full reply") << 201 << QByteArray(R"({"reference_code":"R-9","attachments_count":4,"message":""})")
                                << "R-9|4|";
    // A success status is enough for a receipt; an unreadable body gets the default code and text
    // and the count of the two screenshots sent.
    QTest::newRow("not JSON") << 200 << QByteArray("OK") << "NIMB-FB-OK|2|Thank you! Your feedback has been received.";
    // Neither the number 7 nor the text "3" is converted; a value of the wrong type counts as
    // missing.
    QTest::newRow("wrong types") << 200 << QByteArray(R"({"reference_code":7,"attachments_count":"3","message":null})")
                                 << "NIMB-FB-OK|2|Thank you! Your feedback has been received.";
    // Each field falls back by itself: 1.5 is no whole count and gives way to 2, while the message
    // is kept.
    QTest::newRow("fractional count") << 200 << QByteArray(R"({"attachments_count":1.5,"message":"Hi"})")
                                      << "NIMB-FB-OK|2|Hi";
    QTest::newRow("refused with text") << 422 << QByteArray(R"({"message":"Spam detected"})") << "Spam detected";
    // An empty text is no use as an error, so the status stands in for it, unlike the empty
    // message of a successful reply.
    QTest::newRow("refused with empty text") << 400 << QByteArray(R"({"message":""})") << "HTTP 400";
    QTest::newRow("server error page") << 503 << QByteArray("<html>down</html>") << "HTTP 503";
    QTest::newRow("redirect is no success") << 302 << QByteArray() << "HTTP 302";
}

void TestFeedbackService::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    // Takes the place of the reply that init() set for the same path.
    m_server->route(QStringLiteral("/api/v1/feedback"), NimbLoopbackHttpServer::Response::withStatus(status, body));
    auto settled = send(QStringLiteral("me@x.io"), QStringLiteral("Subtitles drift."), { shotOf(1), shotOf(2) });
    // The row does not say which outcome it expects. A wrong one still fails, because a receipt is
    // joined with bars and an error text has none.
    if (settled.value) {
        const NimbFeedbackReceipt &r = *settled.value;
        QCOMPARE(r.referenceCode + '|' + QString::number(r.attachmentsCount) + '|' + r.message, expected);
    } else {
        const auto error = settled.errorAs<NimbFeedbackError>();
        QVERIFY(error.has_value());
        QCOMPARE(error->kind(), NimbFeedbackError::serverRejected);
        QCOMPARE(error->description(), expected);
    }
}

void TestFeedbackService::unreachableServerIsANetworkFailure()
{
    // The address has to be read while the server still exists.
    const QString base = m_server->url(QString()).toString();
    m_server.reset(); // nothing listens on that port any more
    // Differs from the English passed to submit(), so the text shows which of the two languages
    // was used.
    NimbLanguage::setCurrent(NimbLanguage::tr);
    // Calls submit() directly because send() would reach for the server that was just released.
    auto settled = nimbAwait(
        NimbFeedbackService::submit(QStringLiteral("Radio"), kVersion, NimbFeedbackKind::bug, QStringLiteral("me@x.io"),
            {}, {}, QStringLiteral("Nothing plays at all."), {}, NimbLanguage::en, base, &m_network));
    const auto error = settled.errorAs<NimbFeedbackError>();
    QVERIFY(error.has_value());
    QCOMPARE(error->kind(), NimbFeedbackError::networkFailure);
    // The message follows the kit's language, not the note's.
    QVERIFY2(error->description().startsWith(QStringLiteral("quenvaris.com adresine ulaşılamadı (")),
        qPrintable(error->description()));
}

void TestFeedbackService::onlySecureOrLoopbackEndpoints_data()
{
    QTest::addColumn<QString>("base"); // %port: the loopback server's port
    QTest::addColumn<bool>("sent");

    QTest::newRow("plain http to another host") << "http://fb.example.org" << false;
    // The host begins like a local name but belongs to another domain, so the whole host must be
    // compared, not its beginning.
    QTest::newRow("plain http to a look-alike of a local name") << "http://localhost.example.org:%port" << false;
    // A loopback host does not make up for the wrong scheme.
    QTest::newRow("another scheme to loopback") << "ftp://127.0.0.1:%port" << false;
    QTest::newRow("plain http to loopback") << "http://127.0.0.1:%port" << true;
}

// A note never leaves the machine in the clear: plain http is refused before
// anything is sent unless the host is a loopback address.
void TestFeedbackService::onlySecureOrLoopbackEndpoints()
{
    QFETCH(QString, base);
    QFETCH(bool, sent);

    // The rows are built before init() starts a server, so the port can only be filled in here.
    base.replace(QStringLiteral("%port"), QString::number(m_server->port()));
    auto settled = nimbAwait(NimbFeedbackService::submit(QStringLiteral("Radio"), kVersion, NimbFeedbackKind::bug,
        QStringLiteral("me@x.io"), {}, {}, QStringLiteral("Nothing plays at all."), {}, NimbLanguage::en, base,
        &m_network));
    QCOMPARE(m_server->requestCount(QStringLiteral("/api/v1/feedback")), sent ? 1 : 0);
    if (sent) {
        QVERIFY(settled.value.has_value());
        return;
    }
    const auto error = settled.errorAs<NimbFeedbackError>();
    QVERIFY(error.has_value());
    // This error, and not networkFailure, shows that the address itself was refused and no
    // connection was tried and lost.
    QCOMPARE(error->kind(), NimbFeedbackError::invalidEndpoint);
}

void TestFeedbackService::baseURL_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default") << QString() << QString() << QString() << "https://quenvaris.com";
    // Loses the blanks and the closing slash, and wins over the stored value.
    QTest::newRow("environment trimmed") << QString() << "  https://fb.example.org/ \n"
                                         << "https://x.org"
                                         << "https://fb.example.org";
    // Wins over both other sources, and both closing slashes go.
    QTest::newRow("override wins") << "https://o.org//"
                                   << "https://e.org"
                                   << "https://s.org"
                                   << "https://o.org";
    // A blank override counts as none, so the search goes on past the unset variable to the stored
    // value.
    QTest::newRow("blank override") << " \t" << QString() << "https://s.org/"
                                    << "https://s.org";
}

void TestFeedbackService::baseURL()
{
    QFETCH(QString, override);
    QFETCH(QString, environment);
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    // Set only when the row has a value, so that an empty cell means the variable does not exist.
    if (!environment.isEmpty())
        qputenv(NimbFeedbackService::baseURLEnvironmentVariable, environment.toUtf8());
    if (!stored.isEmpty())
        NimbDefaults::standard()->setValue(QLatin1String(NimbFeedbackService::baseURLDefaultsKey), stored);
    // Only a null text means that no override is given; the blank one is passed on, so the service
    // has to skip it itself.
    QCOMPARE(
        NimbFeedbackService::resolvedBaseURL(override.isNull() ? std::nullopt : std::optional(override)), expected);
}

void TestFeedbackService::webFeedbackURL_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("version");
    // The "os" item differs from machine to machine, so the test checks it apart and removes it
    // before comparing.
    QTest::addColumn<QString>("expected"); // without the "os" item; empty: none

    QTest::newRow("english")
        << "https://fb.example.org" << int(NimbLanguage::en) << "NimbTV"
        << "2.4.0"
        << "https://fb.example.org/en/feedback?type=feature&source=desktop_app&app=nimbtv&version=2.4.0";
    // Turkish has its own word for the page in the path, not just another language code.
    QTest::newRow("turkish path")
        << "https://fb.example.org" << int(NimbLanguage::tr) << "Radio"
        << "1.0"
        << "https://fb.example.org/tr/geri-bildirim?type=feature&source=desktop_app&app=radio&version=1.0";
    // The blank and the exclamation mark drop out of the name, and an empty version leaves its
    // item out altogether.
    QTest::newRow("brazilian") << "https://fb.example.org" << int(NimbLanguage::ptBR) << "Nimb Radio!"
                               << ""
                               << "https://fb.example.org/pt-BR/feedback?type=feature&source=desktop_app&app=nimbradio";
    // Nothing of this name is left after filtering, so the app item is left out and not sent
    // empty.
    QTest::newRow("punctuation name") << "https://fb.example.org" << int(NimbLanguage::en) << "?!"
                                      << ""
                                      << "https://fb.example.org/en/feedback?type=feature&source=desktop_app";
    // Letters outside ASCII are kept and put in lower case, then percent-encoded as UTF-8: Ç
    // becomes ç, which is %C3%A7.
    QTest::newRow("letters of any script")
        << "https://fb.example.org" << int(NimbLanguage::en) << "Çay Saati 2"
        << ""
        << "https://fb.example.org/en/feedback?type=feature&source=desktop_app&app=%C3%A7aysaati2";
    // The address is only built, not opened, so nothing needs to listen on this port.
    QTest::newRow("http to loopback") << "http://127.0.0.1:8080" << int(NimbLanguage::en) << ""
                                      << ""
                                      << "http://127.0.0.1:8080/en/feedback?type=feature&source=desktop_app";
    // The form's address follows the same rule as sending: plain http only to a loopback host,
    // else no address.
    QTest::newRow("plain http elsewhere") << "http://fb.example.org" << int(NimbLanguage::en) << ""
                                          << ""
                                          << "";
    QTest::newRow("not an address") << "fb example" << int(NimbLanguage::en) << ""
                                    << ""
                                    << "";
}

void TestFeedbackService::webFeedbackURL()
{
    QFETCH(QString, base);
    QFETCH(int, language);
    QFETCH(QString, appName);
    QFETCH(QString, version);
    QFETCH(QString, expected);

    // The table holds the language as an int, which is turned back into its code here.
    const auto url = NimbFeedbackService::webFeedbackURL(appName, NimbAppVersion { version, QString() },
        NimbFeedbackKind::feature, NimbLanguage(NimbLanguage::Code(language)), base);
    if (expected.isEmpty()) {
        QVERIFY2(!url.has_value(), qPrintable(url.value_or(QUrl()).toString()));
        return;
    }
    QVERIFY(url.has_value());
    QUrlQuery query(*url);
    QCOMPARE(
        query.queryItemValue(QStringLiteral("os"), QUrl::FullyDecoded), NimbFeedbackService::currentOSDescription());
    // The system text is encoded with %20 for blanks, not "+".
    QVERIFY(!url->toString(QUrl::FullyEncoded).contains(QLatin1Char('+')));
    // Removing one item keeps the others in order, so the comparison also fixes the order of the
    // query.
    query.removeQueryItem(QStringLiteral("os"));
    QUrl withoutOs = *url;
    withoutOs.setQuery(query);
    QCOMPARE(withoutOs.toString(QUrl::FullyEncoded), expected);
}

void TestFeedbackService::clipboardScreenshot()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Replaces whatever the clipboard held, so an earlier picture cannot be found.
    clipboard->setText(QStringLiteral("just text"));
    QVERIFY(!NimbFeedbackService::readScreenshotFromPasteboard().has_value());

    // The sides differ, so a picture returned with width and height swapped would be noticed.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    clipboard->setImage(image);
    const auto shot = NimbFeedbackService::readScreenshotFromPasteboard();
    QVERIFY(shot.has_value());
    QCOMPARE(shot->mimeType, QStringLiteral("image/png"));
    // The name carries a run of at least ten digits, whose value is left open.
    QVERIFY(QRegularExpression(QStringLiteral("^clipboard-\\d{10,}\\.png$")).match(shot->filename).hasMatch());
    // Naming the format makes data of another kind fail to decode. PNG loses nothing, so the red
    // can be compared exactly.
    const QImage decoded = QImage::fromData(shot->data, "PNG");
    QCOMPARE(decoded.size(), QSize(4, 3));
    QCOMPARE(decoded.pixelColor(1, 1), QColor(Qt::red));
}

// The clipboard belongs to QGuiApplication, so this test needs the GUI main.
NIMB_TEST_GUI_MAIN(TestFeedbackService)
#include "tst_feedback_service.moc"
