// Persistence and teardown: the library file's troubles shown to the user,
// and the ordered stop of tasks, services and players with the last write.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"

#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVMultiviewController.h"
#include "TVProfileStore.h"
#include "TVServicesController.h"
#include "TVPipelineReaper.h"
#include "TVStageController.h"
#include "TVWorldController.h"
#include "TVPiPBridge.h"
#include "TVTimeshiftService.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

// How long teardown waits for the stops of the players' last pipelines: a
// stop may first wait out its demuxer's settling, then join its threads, and
// on a busy machine both take seconds. Leaving earlier would free what a
// stopping pipeline still draws into.
constexpr int kPipelineStopWaitMs = TVPipelineReaper::settleTimeoutMs + 7000;

} // namespace

// ---------------------------------------------------------------------------
// The library file's troubles

void NimbTVViewModel::wireLibraryStoreReports()
{
    // Writes report from the store's writer thread: these arrive queued.
    connect(m_store, &TVProfileStore::writeFailed, this, [this](const NimbFileWriteError &error) {
        const bool known = m_libraryWriteFailure == error;
        m_libraryWriteFailure = error;
        // The same failure again waits behind a toast on screen; it comes back
        // when that one hides.
        if (!known || !m_toastMessage)
            showLibraryWriteFailure();
    });
    connect(m_store, &TVProfileStore::writeSucceeded, this, [this] {
        if (!m_libraryWriteFailure)
            return;
        const QString shown = m_libraryWriteFailure->description(m_language);
        m_libraryWriteFailure.reset();
        if (m_toastMessage == shown) {
            setToastMessage(std::nullopt);
            setToastIsError(false);
        }
    });

    // What the store found at start shows once the event loop runs, with the
    // window.
    m_libraryWriteFailure = m_store->lastWriteError(); // a store that can never write
    const std::optional<QString> kept = m_store->recoveredUnreadableFile();
    if (!kept && !m_libraryWriteFailure)
        return;
    QTimer::singleShot(0, this, [this, kept] {
        if (m_libraryWriteFailure) {
            showLibraryWriteFailure();
            return;
        }
        // "library.json.unreadable-…" beside the library; elsewhere (a linked
        // library's folder) with its whole path.
        const QString original = kept->left(kept->lastIndexOf(QStringLiteral(".unreadable-")));
        const QString name = QFileInfo(original).fileName();
        const QString keptName = QFileInfo(*kept).absolutePath() == QFileInfo(m_store->storagePath()).absolutePath()
            ? QFileInfo(*kept).fileName()
            : *kept;
        showToast(nimbText(QStringLiteral("%1 could not be read and was kept as %2; NimbTV started with an empty "
                                          "library.").arg(name, keptName),
                           QStringLiteral("%1 okunamadı ve %2 olarak saklandı; NimbTV boş bir kütüphaneyle açıldı.")
                               .arg(name, keptName),
                           m_language),
                  true, false, libraryNoticeHideMs);
    });
}

void NimbTVViewModel::showLibraryWriteFailure()
{
    if (!m_libraryWriteFailure)
        return;
    cancelTask(toastHideTask); // no hide timer: it stays until a save succeeds
    setToastMessage(m_libraryWriteFailure->description(m_language));
    setToastIsError(true);
    setToastCanUndo(false);
}

// ---------------------------------------------------------------------------
// Persistence and teardown

void NimbTVViewModel::tearDown()
{
    if (m_didTearDown)
        return;
    m_didTearDown = true;

    m_library->tearDown(); // the flush below writes the stage's channel
    m_chrome->tearDown();
    m_world->tearDown();
    cancelTask(toastHideTask);
    cancelTask(m_channelRowsGuideTurnTask);
    // Puts back the verdicts of a check still running and stops the phone server.
    m_services->tearDown();

    setRecordingBadgeLabel(QString());
    if (m_timeshift)
        m_timeshift->tearDownSync();
    m_pipBridge->detach();
    m_stage->tearDown();
    m_multiview->tearDown();

    m_store->flushSync(m_library->makeLibrarySnapshot());
    // The players' last pipelines stop on worker threads; let them finish
    // before the process goes on to quit, but never wait on a stop that hangs.
    // Events keep being handled meanwhile: a stop waits for its downloads to
    // end, and the header relay that serves them runs on this thread.
    if (TVPipelineReaper::pending() > 0) {
        const QDeadlineTimer deadline(kPipelineStopWaitMs);
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, &loop, [&loop, &deadline] {
            if (TVPipelineReaper::pending() == 0 || deadline.hasExpired())
                loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    TVPipelineReaper::waitForIdle(0);
}

void NimbTVViewModel::showImportedChannels()
{
    setChannelsViewScope(TVChannelsViewScope::myList);
}
