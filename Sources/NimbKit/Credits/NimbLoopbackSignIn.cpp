/*
 * Receives the browser's redirect at the end of a sign-in on a one-off local HTTP listener.
 * bindEphemeralLoopback() opens the port, and awaitCallback() runs blockingAcceptLoop() on a
 * worker thread so that the calling thread stays free. The loop polls the listener together with
 * the cancel signal's pipe, reads one request at a time and lets decideOnTarget() choose between
 * answering and waiting on, failing, or reporting a hit. On a hit the browser's socket stays open
 * and unanswered, and passes to the caller. The random and hash helpers at the top yield text that
 * fits in a URL unescaped.
 */
#include "NimbLoopbackSignIn.h"

#include "NimbText.h"

#include <qcoro/qcorothread.h>

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NimbPKCECrypto {

// The URL alphabet uses "-" and "_" in place of "+" and "/", and the "=" padding is dropped, so 32
// bytes become 43 characters.
QString base64URL(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A byteCount of zero or less gives an empty string. The result is longer than byteCount, since
// every 3 bytes take 4 characters.
QString randomBase64URL(int byteCount)
{
    QByteArray buffer(std::max(0, byteCount), '\0');
    qsizetype filled = 0;
    while (filled < buffer.size()) {
        // getrandom() may deliver fewer bytes than asked or be interrupted by a signal, so the
        // loop goes on from filled until the buffer is full.
        const ssize_t n = ::getrandom(buffer.data() + filled, size_t(buffer.size() - filled), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw NimbCreditsError::signInFailed(nimbText(QStringLiteral("Could not create a secure random value."),
                                                          QStringLiteral("Güvenli rastgele değer üretilemedi.")));
        filled += n;
    }
    return base64URL(buffer);
}

QString sha256Base64URL(const QString &text)
{
    return base64URL(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace NimbPKCECrypto

// ---- cancel signal ----

NimbLoopbackCancelSignal::NimbLoopbackCancelSignal()
{
    // If the pipe cannot be made, both descriptors stay -1 and the flag alone carries the cancel;
    // the accept loop then notices it only when its poll returns.
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_readFD = fds[0];
        m_writeFD = fds[1];
    }
}

NimbLoopbackCancelSignal::~NimbLoopbackCancelSignal()
{
    closePipe();
}

void NimbLoopbackCancelSignal::cancel()
{
    std::lock_guard lock(m_lock);
    m_cancelled = true;
    // The flag is set before the byte is written, so a woken waiter finds it set. The pipe does
    // not block, so repeated calls cannot hang on a full pipe, and a failed write can be ignored
    // because the flag stands. No code here reads the byte back, which keeps the pipe readable for
    // every later poll.
    if (m_writeFD >= 0) {
        const char one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_writeFD, &one, 1);
    }
}

bool NimbLoopbackCancelSignal::isCancelled() const
{
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

int NimbLoopbackCancelSignal::readFD() const
{
    std::lock_guard lock(m_lock);
    return m_readFD;
}

void NimbLoopbackCancelSignal::closePipe()
{
    // Taking the same lock as cancel() keeps a write from hitting a descriptor that is just being
    // closed. Resetting both to -1 makes a second call, or a later cancel(), skip the pipe.
    std::lock_guard lock(m_lock);
    for (int *fd : {&m_readFD, &m_writeFD}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

namespace NimbLoopbackHTTP {

namespace {

constexpr qsizetype kMaxRequestBytes = 8192;
const QString kRed = QStringLiteral("#ff647c");
const QString kAmber = QStringLiteral("#ffb84d");

NimbCreditsError bindFailure(const char *en, const char *tr)
{
    return NimbCreditsError::signInFailed(nimbText(QString::fromUtf8(en), QString::fromUtf8(tr)));
}

QByteArray badRequestPage(const QString &title, const QString &message, const QString &accent)
{
    return resultPageResponse(400, QStringLiteral("Bad Request"), title, message, accent);
}

QString htmlEscaped(QString text)
{
    // The ampersand has to go first; done last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return text;
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, so "é" with only its first
    // byte received is not valid yet. The conversion to QString is what runs the decoder, so
    // hasError() means something only after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Query items that carry a value, percent-decoded ("+" stays "+"); the last
// value of a repeated name wins.
QHash<QString, QString> queryParameters(const QString &query)
{
    QHash<QString, QString> out;
    // Splitting comes before decoding, so an encoded separator stays inside its value:
    // "code=a%26b" yields "a&b" and not two items.
    const QStringList pieces = query.split(QLatin1Char('&'));
    for (const QString &piece : pieces) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(piece.left(eq).toUtf8());
        const QString value = QUrl::fromPercentEncoding(piece.mid(eq + 1).toUtf8());
        out.insert(name, value);
    }
    return out;
}

void setSocketTimeouts(int fd)
{
    // The five seconds apply to each single recv or send, not to the whole exchange. Clients are
    // served one after another on the same thread, so without this limit a silent connection would
    // block the accept loop past its deadline and past a cancel.
    const timeval five{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &five, sizeof five);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &five, sizeof five);
}

} // namespace

// Returns a listening descriptor that the caller owns and must close, with its port in host byte
// order. Each failure after socket() closes the descriptor before throwing.
BoundListener bindEphemeralLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw bindFailure("Could not open local loopback socket.", "Yerel bağlantı soketi açılamadı.");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Binding to the loopback address keeps the port out of reach of other machines. Port 0 lets
    // the kernel pick a free one, which getsockname() reads back below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        throw bindFailure("Could not bind loopback callback port.", "Yerel geri çağrı portu bağlanamadı.");
    }
    if (::listen(fd, 8) != 0) {
        ::close(fd);
        throw bindFailure("Could not listen on loopback callback port.", "Yerel geri çağrı portu dinlenemedi.");
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0 || ntohs(bound.sin_port) == 0) {
        ::close(fd);
        throw bindFailure("Could not determine assigned loopback port.", "Atanan yerel port okunamadı.");
    }
    return {fd, ntohs(bound.sin_port)};
}

std::optional<QString> requestTargetFromBytes(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const qsizetype lineEnd = text.indexOf(QLatin1String("\r\n"));
    const QString line = lineEnd < 0 ? text : text.left(lineEnd);
    // The target is the second word of the request line: "GET /cb?code=abc HTTP/1.1" gives
    // "/cb?code=abc". The method is not checked, and text without a line end is taken as one line.
    const QStringList pieces = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces.at(1);
}

std::optional<QString> readRequestTarget(int fd)
{
    QByteArray accumulated;
    char buffer[kMaxRequestBytes];
    while (accumulated.size() < kMaxRequestBytes) {
        // Asking only for the space left keeps the total at or below kMaxRequestBytes.
        const ssize_t n = ::recv(fd, buffer, size_t(kMaxRequestBytes - accumulated.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // End of stream, a receive time-out and an error all end the reading alike; whatever has
        // arrived is still parsed, and nothing at all gives no target.
        if (n <= 0)
            break;
        accumulated.append(buffer, n);
        // The first line end is enough, since only the request line is used. If the bytes so far
        // end in the middle of a character, reading goes on, because requestTargetFromBytes()
        // would refuse them.
        if (accumulated.contains("\r\n") && isValidUtf8(accumulated))
            break;
    }
    return requestTargetFromBytes(accumulated);
}

void writeRawResponse(int fd, const QByteArray &response)
{
    qsizetype sent = 0;
    while (sent < response.size()) {
        // MSG_NOSIGNAL turns a connection closed by the browser into an error return; without it
        // the SIGPIPE could end the whole process. A partial send continues from sent, and any
        // other failure drops the rest silently.
        const ssize_t n = ::send(fd, response.constData() + sent, size_t(response.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += n;
    }
}

QByteArray resultPageResponse(int status, const QString &reason, const QString &title, const QString &message,
                              const QString &accentColor)
{
    // The message can be text taken from the request, such as error_description, so it must be
    // escaped before it enters the page. accentColor and reason are inserted as they are and have
    // to be plain constants.
    const QString safeTitle = htmlEscaped(title);
    const QString safeMessage = htmlEscaped(message);
    const QByteArray body
        = (QStringLiteral("<!doctype html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>") + safeTitle
           + QStringLiteral("</title></head>\n<body style=\"font-family:-apple-system,BlinkMacSystemFont,system-ui,"
                            "sans-serif;background:#0d0e1a;color:#f8fafc;padding:48px;text-align:center;line-height:1.5\">"
                            "\n<div style=\"max-width:460px;margin:0 auto;padding:28px;border-radius:16px;background:rgba("
                            "255,255,255,0.06);border:1px solid rgba(255,255,255,0.14)\">\n<h2 style=\"color:")
           + accentColor + QStringLiteral(";margin:0 0 12px 0\">") + safeTitle
           + QStringLiteral("</h2>\n<p style=\"color:rgba(255,255,255,0.78);margin:0\">") + safeMessage
           + QStringLiteral("</p>\n</div>\n</body>\n</html>"))
              .toUtf8();
    // Content-Length counts the encoded bytes, so the body is converted to UTF-8 first; "ü" counts
    // as 2.
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason.toUtf8()
        + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n";
    response += body;
    return response;
}

// Compares without stopping at the first difference, so the running time follows the length of a
// and not the position of a mismatch. Differing lengths are recorded in diff at the start, and y
// is read round and round: "abcd" against "ab" starts with 4 ^ 2 = 6 and still takes four steps.
// Two empty strings count as equal, so callers must rule out an empty value themselves.
bool constantTimeEquals(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned diff = unsigned(x.size() ^ y.size());
    const qsizetype n = x.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char other = y.isEmpty() ? 0 : uchar(y.at(i % y.size()));
        diff |= uchar(x.at(i)) ^ other;
    }
    return diff == 0 && !y.isEmpty() == !x.isEmpty();
}

// Judges one request target without touching a socket. The order of the checks matters: an error
// reply usually carries no code, so it must be handled before the missing-code case, which would
// merely keep waiting. expectedState is compared as given while the received state is trimmed, so
// it must not begin or end with whitespace.
NimbLoopbackDecision decideOnTarget(const QString &target, const QString &expectedState, NimbLanguage language)
{
    auto t = [language](const char *en, const char *tr) {
        return nimbText(QString::fromUtf8(en), QString::fromUtf8(tr), language);
    };
    NimbLoopbackDecision decision;
    const QUrl url(QStringLiteral("http://127.0.0.1") + target, QUrl::StrictMode);
    // The target is glued to the host, so one that does not start with "/" can change it:
    // "@other/" would make "other" the host. Such a request gets an error page and the wait goes
    // on.
    if (!url.isValid() || url.host() != QLatin1String("127.0.0.1")) {
        decision.action = NimbLoopbackDecision::Action::answerAndContinue;
        decision.response = badRequestPage(t("Invalid request", "Geçersiz istek"),
                                           t("You can close this tab and try again.",
                                             "Bu sekmeyi kapatıp yeniden deneyebilirsiniz."),
                                           kRed);
        return decision;
    }
    const QString path = url.path(QUrl::FullyEncoded);
    // Browsers ask for the icon by themselves, so this request must not end the wait or count as a
    // callback.
    if (path == QLatin1String("/favicon.ico") || path == QLatin1String("/robots.txt")) {
        decision.action = NimbLoopbackDecision::Action::answerAndContinue;
        decision.response = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
        return decision;
    }

    const QHash<QString, QString> parameters = queryParameters(url.query(QUrl::FullyEncoded));
    const QString error = parameters.value(QStringLiteral("error"));
    if (!error.isEmpty()) {
        const auto description = parameters.constFind(QStringLiteral("error_description"));
        // The description wins over the bare code when present:
        // "error=denied&error_description=Not%20now" shows "Not now".
        const QString message = description != parameters.constEnd() ? *description : error;
        decision.action = NimbLoopbackDecision::Action::answerAndFail;
        decision.response = badRequestPage(t("Connection declined", "Bağlantı reddedildi"), message, kRed);
        decision.error = NimbCreditsError::signInFailed(message);
        return decision;
    }

    const QString code = parameters.value(QStringLiteral("code")).trimmed();
    const QString state = parameters.value(QStringLiteral("state")).trimmed();
    // A request without a code leaves the sign-in open, so a stray visit to the port does not
    // spoil the real callback that may still come.
    if (code.isEmpty()) {
        decision.action = NimbLoopbackDecision::Action::answerAndContinue;
        decision.response = badRequestPage(t("Missing authorization code", "Yetkilendirme kodu eksik"),
                                           t("You can close this tab and try connecting again.",
                                             "Bu sekmeyi kapatıp yeniden bağlanmayı deneyebilirsiniz."),
                                           kAmber);
        return decision;
    }
    // The state is required: a callback without it cannot be tied to this sign-in.
    if (state.isEmpty() || !constantTimeEquals(state, expectedState)) {
        decision.action = NimbLoopbackDecision::Action::answerAndFail;
        decision.response = badRequestPage(
            t("Connection verification failed", "Bağlantı doğrulanamadı"),
            t("Security state mismatch. Please close this tab and try again.",
              "Güvenlik durumu uyuşmadı. Bu sekmeyi kapatıp yeniden deneyebilirsiniz."),
            kRed);
        decision.error = NimbCreditsError::signInFailed(t("OAuth state mismatch during loopback sign-in.",
                                                          "Geri çağrı güvenlik doğrulaması başarısız oldu."));
        return decision;
    }
    // The response stays unset on a hit, because the page to show is left to whoever receives the
    // hit.
    decision.action = NimbLoopbackDecision::Action::hit;
    decision.code = code;
    return decision;
}

// Runs until a hit, a failure, a cancel or the deadline. Errors come back as values, because an
// exception leaving the worker thread would not reach the waiting coroutine. The listening
// descriptor is not closed here on any path.
std::variant<NimbLoopbackCallbackHit, NimbCreditsError>
blockingAcceptLoop(int listenFD, const QString &expectedState, double timeoutSeconds,
                   const std::shared_ptr<NimbLoopbackCancelSignal> &cancelSignal)
{
    using Clock = std::chrono::steady_clock;
    // NaN and anything below 1 become one second. The cap of 1e9 seconds is 1e18 nanoseconds,
    // which still fits a 64-bit count, where infinity would overflow the conversion.
    const double seconds = std::isnan(timeoutSeconds) ? 1.0 : std::max(timeoutSeconds, 1.0);
    const auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(seconds, 1e9)));
    const NimbLanguage language = NimbLanguage::current();

    if (cancelSignal->isCancelled())
        return NimbCreditsError::signInCancelled();
    for (;;) {
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            return NimbCreditsError::signInTimedOut();

        const int pipeFD = cancelSignal->readFD();
        pollfd fds[2] = {{listenFD, POLLIN, 0}, {pipeFD, POLLIN, 0}};
        // Without a pipe, only the listener is polled.
        const nfds_t count = pipeFD >= 0 ? 2 : 1;
        const double remainingMs = std::chrono::duration<double, std::milli>(remaining).count();
        // The lower bound avoids a burst of tiny waits near the deadline: with 20 ms left the poll
        // may still take 100 ms, so the time-out can come slightly late. The upper bound keeps the
        // value within int and has the flag checked at least once a minute while idle.
        const int waitMs = int(std::clamp(remainingMs, 100.0, 60000.0));
        const int ready = ::poll(fds, count, waitMs);
        if (ready < 0) {
            if (errno != EINTR)
                return NimbCreditsError::signInFailed(QStringLiteral("Loopback poll error (%1).").arg(errno));
        } else {
            // Checked before the listener, so a cancel wins over a connection that arrived in the
            // same poll.
            if (cancelSignal->isCancelled())
                return NimbCreditsError::signInCancelled();
            if (count == 2 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)))
                return NimbCreditsError::signInCancelled();
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                const int client = ::accept4(listenFD, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    // These errors mean an interrupted call or a connection that went away between
                    // poll and accept; the listener itself still works, so the loop goes on.
                    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
                        return NimbCreditsError::signInFailed(
                            QStringLiteral("Loopback accept error (%1).").arg(errno));
                } else {
                    setSocketTimeouts(client);
                    const std::optional<QString> target = readRequestTarget(client);
                    if (!target) {
                        ::close(client);
                    } else {
                        NimbLoopbackDecision decision = decideOnTarget(*target, expectedState, language);
                        switch (decision.action) {
                        case NimbLoopbackDecision::Action::drop:
                            ::close(client);
                            break;
                        case NimbLoopbackDecision::Action::answerAndContinue:
                            writeRawResponse(client, decision.response);
                            ::close(client);
                            break;
                        case NimbLoopbackDecision::Action::answerAndFail:
                            writeRawResponse(client, decision.response);
                            ::close(client);
                            // Every decision with answerAndFail must carry an error, since it is
                            // dereferenced unchecked.
                            return *decision.error;
                        case NimbLoopbackDecision::Action::hit:
                            // The client descriptor is deliberately left open: its ownership moves
                            // with the hit, and the receiver has to send the final page and close
                            // it.
                            return NimbLoopbackCallbackHit{decision.code, client};
                        }
                    }
                }
            }
        }
        if (cancelSignal->isCancelled())
            return NimbCreditsError::signInCancelled();
    }
}

QCoro::Task<NimbLoopbackCallbackHit> awaitCallback(int listenFD, QString expectedState, double timeoutSeconds,
                                                   std::shared_ptr<NimbLoopbackCancelSignal> cancelSignal,
                                                   NimbCancelHandle taskCancel)
{
    std::optional<std::variant<NimbLoopbackCallbackHit, NimbCreditsError>> outcome;
    {
        // Ties the caller's cancel handle to the signal. The callback holds its own shared
        // pointer, so the signal stays alive for as long as the callback does.
        NimbCancelScope scope(taskCancel, [cancelSignal] { cancelSignal->cancel(); });
        // The worker captures locals of this coroutine by reference, so the coroutine must not
        // leave the block before the thread has finished. Waiting for that also makes outcome
        // ready to read without a lock.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            outcome = blockingAcceptLoop(listenFD, expectedState, timeoutSeconds, cancelSignal);
        }));
        thread->setObjectName(QStringLiteral("NimbLoopbackSignIn"));
        thread->start();
        co_await qCoro(thread.get()).waitForFinished();
    }
    if (auto *hit = std::get_if<NimbLoopbackCallbackHit>(&*outcome))
        co_return *hit;
    throw std::get<NimbCreditsError>(*outcome);
}

} // namespace NimbLoopbackHTTP
