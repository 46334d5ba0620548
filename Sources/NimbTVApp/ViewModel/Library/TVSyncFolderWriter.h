#pragma once
// Writes the sync-folder copy of the library ("NimbTV-Sync.nimbtv") off the GUI
// thread, one write at a time. A request replaces any request still waiting, so
// a burst of saves ends in at most one write after the one in progress, and the
// file always ends up holding the latest request's document.
//
// Threading: request(), waitForIdle() and writeCount() on any thread; the
// writes run on a pool of one thread of its own. The destructor waits for the
// write in progress and the one waiting.
// Errors: a failed encoding or write is dropped silently (the library file is
// unaffected); writeCount() counts only files that were replaced.

#include "NimbTVBundleDocument.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

class TVSyncFolderWriter : public QObject
{
public:
    explicit TVSyncFolderWriter(QObject *parent = nullptr);
    ~TVSyncFolderWriter() override;

    // Writes `document` to `filePath` (its folder is created when missing).
    void request(const QString &filePath, const NimbTVBundleDocument &document);
    // Blocks until no write runs or waits.
    void waitForIdle();
    // Files replaced so far.
    int writeCount() const;

private:
    void drain();

    struct Pending
    {
        QString filePath;
        NimbTVBundleDocument document;
    };
    mutable QMutex m_mutex;
    std::optional<Pending> m_pending;
    bool m_draining = false;
    int m_writeCount = 0;
    QThreadPool m_pool;
};
