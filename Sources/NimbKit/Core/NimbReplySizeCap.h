#pragma once
// A bounded download: collects a reply's body up to `maxBytes` and abandons the
// reply as soon as the server announces a larger length or the bytes received
// pass the cap.
//
// The cap holds at the socket, whatever the reply's thread is doing: Qt's
// network thread reads ahead of the reply's thread without limit unless the
// reply has a read buffer, so a busy or blocked GUI thread would let an endless
// body pile up in memory far past any cap checked there. The cap gives the
// reply a small read window and moves each piece into its own body as it
// comes, so at most the cap plus one window (plus the kernel's socket buffers)
// is ever read. A refused body is released at once.
//
// Use: attach right after starting the reply, on the reply's thread; once the
// reply has finished, tooLarge() says whether the cap stopped it and
// takeBody() gives the body (the reply itself then holds nothing to read).
// Callers that read the reply piece by piece themselves do not use this.
//
// A length announced past the cap is refused at once, before a byte is read;
// a caller that must first look at what the reply is (a live stream announces
// a length it never ends at) asks for the refusal after the first bytes. Its
// own readyRead handler, connected before attaching, still finds those bytes
// in the reply (peek) before the cap takes them.
//
// Threading: the reply's thread only. Ownership: shared by the caller and the
// reply's connections; it outlives neither need.

#include <QByteArray>
#include <QPointer>
#include <QtGlobal>

#include <memory>

class QNetworkReply;

class NimbReplySizeCap
{
public:
    // Bytes the network thread may read ahead of the reply's thread.
    static constexpr qint64 readWindowBytes = qint64(1) << 20;

    enum class AnnouncedLength {
        refusedAtOnce,          // when the reply's head says so
        refusedAfterFirstBytes, // on the first bytes that arrive after that head
    };

    static std::shared_ptr<NimbReplySizeCap> attach(QNetworkReply *reply, qint64 maxBytes,
        AnnouncedLength announced = AnnouncedLength::refusedAtOnce);

    qint64 maxBytes() const { return m_maxBytes; }
    // Whether the cap stopped the reply (final once it has finished).
    bool tooLarge() const { return m_tooLarge; }
    // The body so far: all of it once the reply has finished; empty when too large.
    const QByteArray &body() const { return m_body; }
    // The whole body, with anything still unread in the reply; leaves the cap empty.
    QByteArray takeBody();

private:
    NimbReplySizeCap(QNetworkReply *reply, qint64 maxBytes);
    // Moves what the reply holds into the body; false once the cap is passed.
    bool drain();
    void refuse();

    QPointer<QNetworkReply> m_reply;
    qint64 m_maxBytes = 0;
    bool m_tooLarge = false;
    bool m_announcedTooLarge = false; // refused on the next bytes
    QByteArray m_body;
};
