// Toast, banner and deletion undo: the one toast over the stage, the undo
// banner and taking back the newest deletion.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"

#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVMultiviewController.h"
#include "TVServicesController.h"
#include "TVWorldController.h"
#include "TVRecorderService.h"

#include <QTimer>

// ---------------------------------------------------------------------------
// Toast, banner and deletion undo

void NimbTVViewModel::showToast(const QString &message, bool isError, bool allowUndo, int hideMs)
{
    // The single-shot timer of the earlier toast still fires; its callback sees the cancelled
    // token and returns without touching the newer message.
    cancelTask(toastHideTask);
    setToastMessage(message);
    setToastIsError(isError);
    // Undo is offered only if the caller allows it and there is a record to take back. It is set
    // before the timer starts because the display time depends on it.
    setToastCanUndo(allowUndo && !m_deletionUndoStack.isEmpty());

    // Each toast lives its full time from its own call; a replaced timer is
    // cancelled and can never hide a newer toast.
    TVTaskHandle token = makeTaskHandle();
    toastHideTask = token;
    // A positive hideMs wins; otherwise a toast with undo uses toastUndoHideMs and a plain one
    // toastHideMs. Passing this as context makes Qt drop the callback if the view model is
    // destroyed first.
    QTimer::singleShot(hideMs > 0 ? hideMs : m_toastCanUndo ? toastUndoHideMs : toastHideMs, this, [this, token] {
        if (token->isCancelled())
            return;
        if (m_libraryWriteFailure) { // a failed save stays on screen
            showLibraryWriteFailure();
            return;
        }
        setToastMessage(std::nullopt);
        setToastCanUndo(false);
    });
}

void NimbTVViewModel::showOSD(bool keepUntilReady)
{
    m_chrome->showOSD(keepUntilReady);
}

void NimbTVViewModel::setIsRemoteOverlayVisible(bool value)
{
    m_chrome->setRemoteVisible(value);
}

void NimbTVViewModel::recordDeletion(const TVDeletedItem &item, const QString &en, const QString &tr)
{
    TVUndoRecord record;
    record.id = QUuid::createUuid();
    record.item = item;
    record.summaryEN = en;
    record.summaryTR = tr;
    record.deletedAt = now();
    // Read before the push, since announceUndoStack compares the state before with the state
    // after.
    const bool hadRecord = hasUndoRecord();
    m_deletionUndoStack.push(record);
    emit deletionUndoStackChanged();
    announceUndoStack(hadRecord);
    // A new deletion brings the banner back even if the user dismissed it for an earlier one.
    setIsUndoBannerDismissed(false);
    // Comes after the push: showToast refuses the undo button while the stack is empty.
    showToast(nimbText(QStringLiteral("Deleted: ") + en, QStringLiteral("Silindi: ") + tr, m_language), false, true);
}

// Expects the stack to be changed already, with hadRecord taken before that. The first deletion
// goes from false to true and signals hasUndoRecord; a second goes from true to true and does not.
// The summary has its own test, so two deletions with the same text signal it once.
void NimbTVViewModel::announceUndoStack(bool hadRecord)
{
    const auto record = latestUndoRecord();
    const QString summary = record ? nimbText(record->summaryEN, record->summaryTR, m_language) : QString();
    if (summary != m_latestUndoSummary) {
        m_latestUndoSummary = summary;
        emit latestUndoSummaryChanged();
    }
    if (hadRecord != hasUndoRecord())
        emit hasUndoRecordChanged();
}

void NimbTVViewModel::dismissUndoBanner()
{
    // Only hides the banner; the records stay, and undoLastDeletion can still take them back.
    setIsUndoBannerDismissed(true);
}

namespace {

// Inserts `element` at its old position unless an element with its id is back.
template <typename T>
bool restoreElement(QList<T> &list, qint64 index, const T &element)
{
    // An element with the same id may have returned since the deletion, and inserting it again
    // would make a duplicate.
    for (const T &existing : std::as_const(list)) {
        if (existing.id == element.id)
            return false;
    }
    // QList::insert accepts positions from 0 to size(), and the list may have shrunk since the
    // deletion, so the stored index is first fitted to the present size.
    list.insert(TVDeletedItem::clampedPosition(index, list.size()), element);
    return true;
}

} // namespace

void NimbTVViewModel::undoLastDeletion()
{
    const bool hadRecord = hasUndoRecord();
    const auto record = m_deletionUndoStack.pop();
    emit deletionUndoStackChanged();
    announceUndoStack(hadRecord);
    if (!record) {
        showToast(t(QStringLiteral("Nothing to undo."), QStringLiteral("Geri alınacak silme işlemi yok.")));
        return;
    }
    const QString summary = nimbText(record->summaryEN, record->summaryTR, m_language);
    setToastCanUndo(false);

    const auto &payload = record->item.payload;
    // The library gets the first try. If it returns true the chain ends here; otherwise the
    // payload's type decides which owner puts the item back.
    if (m_library->restoreDeletion(record->item)) {
        // A removal of the library's, put back and saved.
    } else if (const auto *preset = std::get_if<TVDeleted::MosaicPreset>(&payload)) {
        auto presets = m_multiview->mosaicPresets();
        // Works on a copy of the list. It is set and saved only if the preset was really inserted.
        if (restoreElement(presets, preset->index, preset->preset)) {
            m_multiview->setMosaicPresets(presets);
            m_library->persistLibrary(0.25);
        }
    } else if (const auto *source = std::get_if<TVDeleted::CustomSource>(&payload)) {
        auto sources = m_world->customCatalogSources();
        if (restoreElement(sources, source->index, source->source)) {
            m_world->setCustomCatalogSources(sources);
            m_library->persistLibrary(0.25);
            // Requested after the source list is set, and only when the source was put back.
            m_world->syncAllChannelsFromQuenvaris(true, false);
        }
    } else if (const auto *trashed = std::get_if<TVDeleted::TrashedRecording>(&payload)) {
        // Both handlers leave the method, so a failed restore shows its reason and does not reach
        // the success toast. The recorder's own error can describe itself in the user's language;
        // others give just their what() text.
        try {
            TVRecorderService::restoreRecordingFromTrash(trashed->trashURL, trashed->originalURL);
        } catch (const TVRecordingSystemError &error) {
            const QString reason = error.description(m_language);
            showToast(nimbText(QStringLiteral("Could not restore from Trash: ") + reason,
                               QStringLiteral("Çöp Sepetinden geri yüklenemedi: ") + reason, m_language),
                      true, false);
            return;
        } catch (const std::exception &error) {
            const QString reason = QString::fromUtf8(error.what());
            showToast(nimbText(QStringLiteral("Could not restore from Trash: ") + reason,
                               QStringLiteral("Çöp Sepetinden geri yüklenemedi: ") + reason, m_language),
                      true, false);
            return;
        }
        m_services->refreshRecordedFiles();
    }

    // While older records remain, a dismissed banner stays dismissed.
    if (m_deletionUndoStack.isEmpty())
        setIsUndoBannerDismissed(false);
    showToast(nimbText(QStringLiteral("✓ Restored: ") + summary, QStringLiteral("✓ Geri alındı: ") + summary,
                       m_language));
}
