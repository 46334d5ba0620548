/*
 * Keeps one waiting request and at most one drain loop. request() overwrites the waiting entry and
 * starts the loop only if none runs; drain() takes entries until none is left. Encoding and
 * writing happen outside the mutex, so a slow disk does not block request().
 */
#include "TVSyncFolderWriter.h"

#include "NimbAtomicFile.h"

#include <QMutexLocker>
#include <QThread>

TVSyncFolderWriter::TVSyncFolderWriter(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::LowPriority);
}

TVSyncFolderWriter::~TVSyncFolderWriter()
{
    waitForIdle();
}

void TVSyncFolderWriter::request(const QString &filePath, const NimbTVBundleDocument &document)
{
    QMutexLocker lock(&m_mutex);
    m_pending = Pending { filePath, document };
    if (m_draining)
        return;
    m_draining = true;
    m_pool.start([this] { drain(); });
}

void TVSyncFolderWriter::drain()
{
    for (;;) {
        Pending next;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_pending) {
                // Cleared under the same lock that found nothing waiting: a request() arriving
                // afterwards sees no loop and starts one, so its document cannot be left behind.
                m_draining = false;
                return;
            }
            next = std::move(*m_pending);
            m_pending.reset();
        }
        const QByteArray bytes = next.document.encodeJSON();
        if (bytes.isEmpty())
            continue;
        if (!NimbAtomicFile::write(next.filePath, bytes)) {
            QMutexLocker lock(&m_mutex);
            ++m_writeCount;
        }
    }
}

void TVSyncFolderWriter::waitForIdle()
{
    m_pool.waitForDone();
}

int TVSyncFolderWriter::writeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_writeCount;
}
