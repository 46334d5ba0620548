#pragma once
// The pieces of the browser sign-in that do not talk to the gateway: PKCE values
// (RFC 7636) and the one-shot loopback listener that receives the portal's
// redirect on 127.0.0.1, checks its state, answers the browser with a small HTML
// page and hands the code on together with the still-open browser connection.
//
// Threading: the accept loop blocks one worker thread of its own (poll with a
// 100 ms..60 s cycle, 5-second socket time-outs); a cancel reaches its poll at
// once through a pipe. Everything else is stateless and runs on any thread.

#include "NimbCancellation.h"
#include "NimbCreditsError.h"
#include "NimbLanguage.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace NimbPKCECrypto {

// Unpadded base64url of `byteCount` bytes from getrandom(2) (32 bytes give 43
// characters, 16 give 22). Throws NimbCreditsError::signInFailed when the
// kernel's generator cannot be read; there is no weaker fallback.
QString randomBase64URL(int byteCount);
// The S256 code challenge: unpadded base64url SHA-256 of the text's UTF-8 bytes.
QString sha256Base64URL(const QString &text);
// Unpadded base64url of the bytes.
QString base64URL(const QByteArray &bytes);

} // namespace NimbPKCECrypto

// The code of an accepted callback and the browser connection, still open and
// unanswered: the receiver writes the result page on it and closes it.
struct NimbLoopbackCallbackHit
{
    QString code;
    int clientFD = -1;
};

// The pipe that wakes the accept loop's poll when the sign-in is cancelled.
// Shared by the waiting worker and the cancel handler; all fields under the lock.
class NimbLoopbackCancelSignal
{
public:
    NimbLoopbackCancelSignal();
    ~NimbLoopbackCancelSignal();
    NimbLoopbackCancelSignal(const NimbLoopbackCancelSignal &) = delete;
    NimbLoopbackCancelSignal &operator=(const NimbLoopbackCancelSignal &) = delete;

    // Sets the flag and writes one byte to the pipe.
    void cancel();
    bool isCancelled() const;
    int readFD() const;
    // Closes both ends (each once).
    void closePipe();

private:
    mutable std::mutex m_lock;
    int m_readFD = -1;
    int m_writeFD = -1;
    bool m_cancelled = false;
};

// What the listener does with one request target: drop the connection, answer
// it and wait on, answer it and fail, or end with the hit (nothing written).
struct NimbLoopbackDecision
{
    enum class Action { drop, answerAndContinue, answerAndFail, hit };
    Action action = Action::drop;
    QByteArray response;                   // answerAndContinue, answerAndFail
    std::optional<NimbCreditsError> error; // answerAndFail
    QString code;                          // hit
};

namespace NimbLoopbackHTTP {

struct BoundListener
{
    int fd = -1;
    quint16 port = 0;
};

// An IPv4 stream socket on 127.0.0.1 at a free port, listening with a backlog
// of 8. Throws NimbCreditsError::signInFailed with a bilingual text.
BoundListener bindEphemeralLoopback();

// Waits on the listening socket until a callback ends the wait (see
// decideOnTarget), the deadline (timeoutSeconds, at least 1 s) passes, or the
// task or the signal is cancelled. Does not close the listening socket.
QCoro::Task<NimbLoopbackCallbackHit> awaitCallback(int listenFD, QString expectedState, double timeoutSeconds,
                                                   std::shared_ptr<NimbLoopbackCancelSignal> cancelSignal,
                                                   NimbCancelHandle taskCancel = {});

// The same wait, blocking the calling thread.
std::variant<NimbLoopbackCallbackHit, NimbCreditsError>
blockingAcceptLoop(int listenFD, const QString &expectedState, double timeoutSeconds,
                   const std::shared_ptr<NimbLoopbackCancelSignal> &cancelSignal);

// Reads at most 8192 bytes until the bytes are UTF-8 holding "\r\n" (or the
// peer stops, or the 5-second receive time-out passes); the request target.
std::optional<QString> readRequestTarget(int fd);
// The second space-separated piece of the first line, when the bytes are UTF-8.
std::optional<QString> requestTargetFromBytes(const QByteArray &bytes);

// The listener's answer to one request target.
NimbLoopbackDecision decideOnTarget(const QString &target, const QString &expectedState, NimbLanguage language);

// Writes all bytes (MSG_NOSIGNAL) until done or a write fails; reports nothing.
void writeRawResponse(int fd, const QByteArray &response);

// The whole HTTP response with the HTML result page.
QByteArray resultPageResponse(int status, const QString &reason, const QString &title, const QString &message,
                              const QString &accentColor);

// Equal texts, compared in time that does not depend on where they differ.
bool constantTimeEquals(const QString &a, const QString &b);

} // namespace NimbLoopbackHTTP
