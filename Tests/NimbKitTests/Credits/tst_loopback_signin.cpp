// The browser sign-in's loopback side: PKCE values, the HTML result page, what
// the listener answers to each callback, and the listener itself on a real
// socket with a real client (waits, hits, 204s, silence, cancel, time-out).

#include "CreditsTestKit.h"
#include "NimbLoopbackSignIn.h"
#include "NimbTestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QRegularExpression>

#include <unistd.h>

namespace {

using Action = NimbLoopbackDecision::Action;

// The entries are links, many of them to sockets and pipes, which QDir lists only with the System
// filter. The descriptor opened to read the directory may be counted too, but equally in each
// call, so two counts can be compared.
int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// A bound socket with its cancel signal, ready for awaitCallback() and closed when the test leaves
// its scope, also after a failed check. The client descriptor of a hit is not covered: the test
// that receives the hit closes it.
struct Listener
{
    NimbLoopbackHTTP::BoundListener bound = NimbLoopbackHTTP::bindEphemeralLoopback();
    std::shared_ptr<NimbLoopbackCancelSignal> signal = std::make_shared<NimbLoopbackCancelSignal>();
    ~Listener()
    {
        ::close(bound.fd);
        // The signal is shared with awaitCallback(), so dropping this pointer need not be the end
        // of it; the pipe is therefore closed explicitly.
        signal->closePipe();
    }
};

} // namespace

// The table-driven tests call the parsing, deciding and formatting functions directly. The socket
// tests start awaitCallback() first, play the browser with loopbackExchange() and then settle the
// wait with nimbAwait(). Several of them block on the client's answer before nimbAwait() runs, so
// the listener has to serve clients without help from the test's thread.
class TestLoopbackSignIn : public QObject
{
    Q_OBJECT
private slots:
    void randomValues_data();
    void randomValues();
    void challenge_data();
    void challenge();
    void resultPage();
    void requestTargets_data();
    void requestTargets();
    void decisions_data();
    void decisions();
    void stateComparison_data();
    void stateComparison();
    void faviconIsAnsweredAndTheWaitGoesOn();
    void silentClientIsDroppedAndTheWaitGoesOn();
    void mismatchAnswersThePageAndFails();
    void declinedCallbackShowsEscapedDescription();
    void cancelEndsTheWaitAndLeavesNoDescriptor();
    void shortTimeOutsWaitOneSecond_data();
    void shortTimeOutsWaitOneSecond();
};

void TestLoopbackSignIn::randomValues_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("length");
    // Base64url without padding needs the bit count divided by 6, rounded up: 32 bytes are 256
    // bits and give 43 characters, 16 bytes are 128 bits and give 22, and one byte gives 2.
    QTest::newRow("verifier") << 32 << 43;
    QTest::newRow("state") << 16 << 22;
    QTest::newRow("one byte") << 1 << 2;
    QTest::newRow("none") << 0 << 0;
}

void TestLoopbackSignIn::randomValues()
{
    QFETCH(int, bytes);
    QFETCH(int, length);
    const QString a = NimbPKCECrypto::randomBase64URL(bytes);
    const QString b = NimbPKCECrypto::randomBase64URL(bytes);
    QCOMPARE(a.size(), length);
    // The pattern leaves out "+", "/" and the "=" padding, so a value can stand in a URL as it is.
    // The "*" lets the empty string of the zero-byte row pass.
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]*$")).match(a).hasMatch(), qPrintable(a));
    // Two single random bytes agree once in 256 runs and two empty strings always do, so only the
    // rows with 16 bytes or more can demand different values.
    if (bytes >= 16)
        QVERIFY(a != b);
}

void TestLoopbackSignIn::challenge_data()
{
    // Computed with another SHA-256 and base64url implementation (Python's).
    QTest::addColumn<QString>("verifier");
    QTest::addColumn<QString>("challenge");
    QTest::newRow("abc") << "abc" << "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0";
    QTest::newRow("verifier") << "nimb-verifier-0123456789" << "qOSCVr_S3gGdVydT0sbsruFLs3aa7W5h-kpQlxZRTW0";
    // The one row outside ASCII: "ç" has to be hashed as its two UTF-8 bytes, C3 A7, and a Latin-1
    // conversion would give another digest.
    QTest::newRow("utf-8") << QStringLiteral("ç") << "i_qCm4EZpvObkf2N7OxjgwtVbk2IqdopM017BViCny0";
}

void TestLoopbackSignIn::challenge()
{
    QFETCH(QString, verifier);
    // QTEST compares with the column named "challenge" of the current row, so that name has to
    // match the one in challenge_data().
    QTEST(NimbPKCECrypto::sha256Base64URL(verifier), "challenge");
}

void TestLoopbackSignIn::resultPage()
{
    // One page covers both risks: the title has letters of more than one byte, for the length, and
    // the message has markup characters, for the escaping.
    const QByteArray response = NimbLoopbackHTTP::resultPageResponse(
        400, QStringLiteral("Bad Request"), QStringLiteral("Bağlantı ç"), QStringLiteral("a&b <i>\"q\" it's"),
        QStringLiteral("#ff647c"));
    // The blank line ends the headers, and the 4 added below skips its "\r\n\r\n". The head is cut
    // before that mark, so its last header has no line break and can be checked with endsWith().
    const qsizetype split = response.indexOf("\r\n\r\n");
    QVERIFY(split > 0);
    const QByteArray head = response.left(split);
    const QByteArray body = response.mid(split + 4);
    QVERIFY(head.startsWith("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\n"));
    // Content-Length counts bytes: "ğ" and "ç" are two each.
    QVERIFY2(head.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"), head.constData());
    QVERIFY(head.endsWith("Connection: close"));
    QVERIFY(body.contains("<title>Bağlantı ç</title>"));
    // "&", "<", ">" and the double quote become entities, while the apostrophe stays as it is.
    QVERIFY(body.contains("a&amp;b &lt;i&gt;&quot;q&quot; it's"));
    QVERIFY(body.contains("<h2 style=\"color:#ff647c;margin:0 0 12px 0\">Bağlantı ç</h2>"));
    QVERIFY(body.startsWith("<!doctype html>\n<html lang=\"en\">"));
}

void TestLoopbackSignIn::requestTargets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // An invalid QVariant stands for "no target", which a QString column could not tell from an
    // empty target.
    QTest::addColumn<QVariant>("target");
    QTest::newRow("request line") << QByteArray("GET /?code=a&state=b HTTP/1.1\r\nHost: x\r\n\r\n")
                                  << QVariant(QStringLiteral("/?code=a&state=b"));
    QTest::newRow("extra spaces") << QByteArray("GET   /x   HTTP/1.1\r\n") << QVariant(QStringLiteral("/x"));
    // A request cut off before its line break still yields a target, as long as a second piece
    // follows the method.
    QTest::newRow("no line break") << QByteArray("GET /y") << QVariant(QStringLiteral("/y"));
    QTest::newRow("one piece") << QByteArray("GET\r\n") << QVariant();
    // The bytes FF and FE never occur in UTF-8. Such a request has no target at all, rather than
    // one with replacement characters in it.
    QTest::newRow("not utf-8") << QByteArray("GET /\xff\xfe HTTP/1.1\r\n") << QVariant();
    QTest::newRow("nothing") << QByteArray() << QVariant();
}

void TestLoopbackSignIn::requestTargets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, target);
    const std::optional<QString> parsed = NimbLoopbackHTTP::requestTargetFromBytes(bytes);
    QCOMPARE(parsed ? QVariant(*parsed) : QVariant(), target);
}

void TestLoopbackSignIn::decisions_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("pageHas");
    QTest::addColumn<QString>("result"); // the code of a hit, the message of a failure

    const int hit = int(Action::hit);
    const int cont = int(Action::answerAndContinue);
    const int fail = int(Action::answerAndFail);
    QTest::newRow("code and state") << "/?code=abc&state=S1" << hit << QByteArray() << "abc";
    QTest::newRow("any path") << "/callback/x?state=S1&code=abc" << hit << QByteArray() << "abc";
    // Values are percent-decoded first and trimmed afterwards: "%20S1%0A" becomes " S1" with a
    // line break, then "S1", which matches the expected state.
    QTest::newRow("trimmed values") << "/?code=%20abc%20&state=%20S1%0A" << hit << QByteArray() << "abc";
    // Form decoding would turn "a+b" into "a b" and change the code, so "+" is kept literally.
    QTest::newRow("plus stays plus") << "/?code=a+b&state=S1" << hit << QByteArray() << "a+b";
    QTest::newRow("repeated code: the last") << "/?code=one&code=two&state=S1" << hit << QByteArray() << "two";
    QTest::newRow("empty error is ignored") << "/?error=&code=abc&state=S1" << hit << QByteArray() << "abc";
    QTest::newRow("favicon") << "/favicon.ico" << cont << QByteArray("HTTP/1.1 204 No Content") << "";
    // The path is judged before the query: even with a valid code and state, a favicon request
    // gets its 204 and the wait goes on.
    QTest::newRow("favicon with a code") << "/favicon.ico?code=abc&state=S1" << cont
                                         << QByteArray("HTTP/1.1 204 No Content") << "";
    QTest::newRow("robots") << "/robots.txt" << cont << QByteArray("HTTP/1.1 204 No Content") << "";
    // A request without a code does not end the sign-in. It gets a page, and the real callback can
    // still arrive on a later connection.
    QTest::newRow("no code") << "/?state=S1" << cont << QByteArray("Missing authorization code") << "";
    QTest::newRow("empty code") << "/?code=&state=S1" << cont << QByteArray("#ffb84d") << "";
    QTest::newRow("item without =") << "/?code&state=S1" << cont << QByteArray("Missing authorization code") << "";
    // Put behind a host, a target that starts with "@" would turn that host into user info and
    // make evil.example the host. It is refused although its code and state are right, and the
    // wait goes on.
    QTest::newRow("another host") << "@evil.example/?code=abc&state=S1" << cont << QByteArray("Invalid request")
                                  << "";
    // Unlike a missing code, a state that does not match ends the wait. The page tells a wrong
    // state from an absent one, but the error message is the same for both.
    QTest::newRow("wrong state") << "/?code=abc&state=S2" << fail << QByteArray("Connection verification failed")
                                 << "OAuth state mismatch during loopback sign-in.";
    QTest::newRow("state in other case") << "/?code=abc&state=s1" << fail
                                         << QByteArray("Connection verification failed")
                                         << "OAuth state mismatch during loopback sign-in.";
    QTest::newRow("no state") << "/?code=abc" << fail << QByteArray("Security state mismatch")
                              << "OAuth state mismatch during loopback sign-in.";
    // There is no state in this target, yet the result is the refusal and not a state mismatch, so
    // the error parameter is looked at first. Without a description the error value itself becomes
    // the message.
    QTest::newRow("declined") << "/?error=access_denied" << fail << QByteArray("Connection declined")
                              << "access_denied";
    // The description is decoded once and then used in two forms: escaped in the page, plain in
    // the error message.
    QTest::newRow("declined with description") << "/?error=x&error_description=No%20%3Cb%3Ethanks%3C%2Fb%3E" << fail
                                               << QByteArray("No &lt;b&gt;thanks&lt;/b&gt;") << "No <b>thanks</b>";
    // A description that is present but empty is used as it is; the message does not fall back to
    // "x" and the page has an empty paragraph.
    QTest::newRow("empty description wins") << "/?error=x&error_description=" << fail
                                            << QByteArray("<p style=\"color:rgba(255,255,255,0.78);margin:0\"></p>")
                                            << "";
}

void TestLoopbackSignIn::decisions()
{
    QFETCH(QString, target);
    QFETCH(int, action);
    QFETCH(QByteArray, pageHas);
    QFETCH(QString, result);
    // "S1" is the state the rows are written against, and the language is fixed because they look
    // for English page texts.
    const NimbLoopbackDecision decision = NimbLoopbackHTTP::decideOnTarget(target, QStringLiteral("S1"), NimbLanguage::en);
    QCOMPARE(int(decision.action), action);
    // The rows for hits have an empty pageHas, which any response contains, so this check passes
    // for them; the branch below demands that their response is empty.
    QVERIFY2(decision.response.contains(pageHas), decision.response.constData());
    if (decision.action == Action::hit) {
        QCOMPARE(decision.code, result);
        // A hit is not answered here. Its connection is left to whoever receives the code, as the
        // favicon test shows on a real socket.
        QVERIFY(decision.response.isEmpty());
    }
    if (decision.action == Action::answerAndFail) {
        QVERIFY(decision.error);
        QCOMPARE(decision.error->kind(), NimbCreditsError::Kind::signInFailed);
        QCOMPARE(decision.error->message(), result);
        QVERIFY(decision.response.startsWith("HTTP/1.1 400 Bad Request"));
    }
}

void TestLoopbackSignIn::stateComparison_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << "abcDEF_-" << "abcDEF_-" << true;
    QTest::newRow("last differs") << "abcdef" << "abcdeg" << false;
    // A comparison over the common length alone would call these two equal.
    QTest::newRow("prefix") << "abc" << "abcd" << false;
    QTest::newRow("empty and not") << "" << "a" << false;
    QTest::newRow("both empty") << "" << "" << true;
}

void TestLoopbackSignIn::stateComparison()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QTEST(NimbLoopbackHTTP::constantTimeEquals(a, b), "equal");
    // Checked in both orders, because with unequal lengths the result must not depend on which
    // argument is the shorter one.
    QTEST(NimbLoopbackHTTP::constantTimeEquals(b, a), "equal");
}

// One wait serves three connections in a row: a favicon request, a request without a code, and the
// real callback that ends it.
void TestLoopbackSignIn::faviconIsAnsweredAndTheWaitGoesOn()
{
    Listener listener;
    auto wait = NimbLoopbackHTTP::awaitCallback(listener.bound.fd, QStringLiteral("S1"), 60, listener.signal);
    const QByteArray favicon = loopbackExchange(listener.bound.port, loopbackGet("/favicon.ico?code=zzz&state=S1")).get();
    QVERIFY2(favicon.startsWith("HTTP/1.1 204 No Content\r\n"), favicon.constData());
    const QByteArray missing = loopbackExchange(listener.bound.port, loopbackGet("/?state=S1")).get();
    QVERIFY(missing.contains("Missing authorization code"));

    // No get() yet: this client is answered only by the response written below, so waiting for it
    // here would block the test before it could write one.
    auto browser = loopbackExchange(listener.bound.port, loopbackGet("/?code=the-code&state=S1"));
    auto settled = nimbAwait(std::move(wait));
    const NimbLoopbackCallbackHit hit = settled.take();
    QCOMPARE(hit.code, QStringLiteral("the-code"));
    // The connection is still open and unanswered: the receiver answers it.
    NimbLoopbackHTTP::writeRawResponse(hit.clientFD, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    ::close(hit.clientFD);
    // The client receives exactly the bytes written above, so the listener has sent nothing of its
    // own on this connection.
    QCOMPARE(browser.get(), QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
}

void TestLoopbackSignIn::silentClientIsDroppedAndTheWaitGoesOn()
{
    Listener listener;
    auto wait = NimbLoopbackHTTP::awaitCallback(listener.bound.fd, QStringLiteral("S1"), 60, listener.signal);
    // Sends nothing: dropped after the five-second receive time-out.
    auto silent = loopbackExchange(listener.bound.port, QByteArray());
    // Queued behind it, the real callback still ends the wait.
    auto browser = loopbackExchange(listener.bound.port, loopbackGet("/?code=late&state=S1"), 200);
    // The limit has to be well above the five seconds the silent client holds the listener, since
    // the real callback is served only after that.
    auto settled = nimbAwait(std::move(wait), std::chrono::seconds(30));
    const NimbLoopbackCallbackHit hit = settled.take();
    QCOMPARE(hit.code, QStringLiteral("late"));
    ::close(hit.clientFD);
    // The dropped client gets no response, not even an error page.
    QCOMPARE(silent.get(), QByteArray());
    // Its answer is not compared, because the connection was closed without one; the call lets the
    // client finish before the test ends.
    browser.get();
}

void TestLoopbackSignIn::mismatchAnswersThePageAndFails()
{
    Listener listener;
    auto wait = NimbLoopbackHTTP::awaitCallback(listener.bound.fd, QStringLiteral("S1"), 60, listener.signal);
    // The client reads the whole page although the wait fails, so the browser shows a reason and
    // not just a broken connection.
    const QByteArray page = loopbackExchange(listener.bound.port, loopbackGet("/?code=abc&state=forged")).get();
    QVERIFY(page.startsWith("HTTP/1.1 400 Bad Request"));
    QVERIFY(page.contains("Connection verification failed"));
    const auto error = nimbAwait(std::move(wait)).errorAs<NimbCreditsError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), NimbCreditsError::Kind::signInFailed);
}

void TestLoopbackSignIn::declinedCallbackShowsEscapedDescription()
{
    Listener listener;
    auto wait = NimbLoopbackHTTP::awaitCallback(listener.bound.fd, QStringLiteral("S1"), 60, listener.signal);
    const QByteArray page
        = loopbackExchange(listener.bound.port, loopbackGet("/?error=denied&error_description=%3Cscript%3Ex%3C%2Fscript%3E")).get();
    QVERIFY(page.contains("&lt;script&gt;x&lt;/script&gt;"));
    QVERIFY(!page.contains("<script>"));
    const auto error = nimbAwait(std::move(wait)).errorAs<NimbCreditsError>();
    QVERIFY(error);
    // The error message keeps the plain text, since escaping belongs to the page only; code that
    // shows this message as HTML has to escape it itself.
    QCOMPARE(error->message(), QStringLiteral("<script>x</script>"));
}

void TestLoopbackSignIn::cancelEndsTheWaitAndLeavesNoDescriptor()
{
    // Counted before the listener exists. The inner scope closes the socket and the pipe again, so
    // a higher count at the end means that the cancelled wait left a descriptor open.
    const int before = openDescriptorCount();
    {
        Listener listener;
        NimbCancelHandle cancel = NimbCancellation::make();
        auto wait = NimbLoopbackHTTP::awaitCallback(listener.bound.fd, QStringLiteral("S1"), 120, listener.signal, cancel);
        // The timer fires only while the event loop turns, which happens inside nimbAwait() below.
        // The lambda keeps its own copy of the handle.
        QTimer::singleShot(300, [cancel] { cancel->cancel(); });
        // Without the cancel this would wait two minutes and time out instead.
        const auto error = nimbAwait(std::move(wait), std::chrono::seconds(60)).errorAs<NimbCreditsError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), NimbCreditsError::Kind::signInCancelled);
    }
    QCOMPARE(openDescriptorCount(), before);
}

void TestLoopbackSignIn::shortTimeOutsWaitOneSecond_data()
{
    QTest::addColumn<double>("timeout");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -5.0;
    // NaN makes every ordered comparison false, so a plain "less than one" test would let it
    // through; it has to end up at one second like the other two rows.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
}

void TestLoopbackSignIn::shortTimeOutsWaitOneSecond()
{
    QFETCH(double, timeout);
    Listener listener;
    QElapsedTimer clock;
    clock.start();
    auto wait = NimbLoopbackHTTP::awaitCallback(listener.bound.fd, QStringLiteral("S1"), timeout, listener.signal);
    const auto error = nimbAwait(std::move(wait)).errorAs<NimbCreditsError>();
    QVERIFY(error);
    // The kind shows that the time ran out and that the odd value was not reported as some other
    // failure.
    QCOMPARE(error->kind(), NimbCreditsError::Kind::signInTimedOut);
    // A lower bound only: the wait lasted its one second.
    QVERIFY(clock.elapsed() >= 990);
}

NIMB_TEST_GUILESS_MAIN(TestLoopbackSignIn)
#include "tst_loopback_signin.moc"
