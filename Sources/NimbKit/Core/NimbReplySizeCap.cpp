/*
 * Collects a network reply into m_body while two connections made in attach watch it: one compares
 * the announced length with the cap, the other drains arriving bytes. Either can end in refuse,
 * which empties the body and aborts the reply. takeBody drains once more, then hands the body
 * over.
 */
#include "NimbReplySizeCap.h"

#include "NimbReplyAbort.h"

#include <QNetworkReply>

NimbReplySizeCap::NimbReplySizeCap(QNetworkReply *reply, qint64 maxBytes)
    : m_reply(reply)
    , m_maxBytes(std::max<qint64>(maxBytes, 0))
{
}

std::shared_ptr<NimbReplySizeCap> NimbReplySizeCap::attach(QNetworkReply *reply, qint64 maxBytes,
    AnnouncedLength announced)
{
    std::shared_ptr<NimbReplySizeCap> cap(new NimbReplySizeCap(reply, maxBytes));
    // The extra byte lets a short cap be passed at all, and keeps a cap of 0 from setting size 0,
    // which Qt treats as unlimited.
    reply->setReadBufferSize(std::min(readWindowBytes, cap->m_maxBytes + 1));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, announced] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (cap->m_tooLarge || !length.isValid() || length.toLongLong() <= cap->m_maxBytes)
            return;
        if (announced == AnnouncedLength::refusedAtOnce)
            cap->refuse();
        else
            cap->m_announcedTooLarge = true;
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [cap] {
        if (!cap->m_tooLarge && (cap->m_announcedTooLarge || !cap->drain()))
            cap->refuse();
    });
    return cap;
}

bool NimbReplySizeCap::drain()
{
    if (!m_reply)
        return true;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return true;
    // Checked before reading: with a cap of 10, 8 bytes held and 3 waiting, 11 is over and nothing
    // is read.
    if (m_body.size() + available > m_maxBytes)
        return false;
    m_body += m_reply->read(available);
    return true;
}

void NimbReplySizeCap::refuse()
{
    m_tooLarge = true;
    m_body = QByteArray();
    // Last: aborting finishes the reply at once, and whoever waits on it may
    // resume (and let the reply go) inside this call. A reply that already
    // failed finishes by itself.
    NimbReplyAbort::abort(m_reply);
}

QByteArray NimbReplySizeCap::takeBody()
{
    if (!m_tooLarge && (m_announcedTooLarge || !drain()))
        refuse();
    return std::exchange(m_body, QByteArray());
}
