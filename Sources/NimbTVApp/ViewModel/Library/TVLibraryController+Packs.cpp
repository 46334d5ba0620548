// Channel packs: the library's profiles, mosaic presets and daily rules
// exported as one ".nimbtv" file, and packs merged into the library.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"

#include "NimbHeap.h"
#include "NimbTVBundleDocument.h"
#include "TVChannelImport.h"
#include "NimbText.h"
#include "NimbAtomicFile.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace {

const QString kPacksLog = QStringLiteral("packs");

// A pack read, made safe and merged into the lists given, off the GUI thread.
struct PackReading
{
    std::optional<NimbTVBundleDocument> document; // unsafe entries left out; none when unreadable
    qint64 droppedUnsafeEntries = 0;
    qint64 textsCut = 0; // texts cut or left out for their length
    // Describes the refusal, and is read only when document is empty.
    NimbTVBundleError error;
    // Stays default-constructed when the pack could not be read, so callers test document before
    // using these lists and counts.
    NimbTVBundleMergeResult merged;
};

// A file URL becomes its local path and a URL without a scheme is taken as a path as it stands.
// Any other scheme gives an empty string, so an https address never reaches the reader as if it
// were a file name.
QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.scheme().isEmpty() ? url.toString() : QString();
}

// Works only on its arguments and touches no controller state, which is what lets it run on a pool
// thread.
PackReading readAndMerge(const QString &path, const QList<TVProfile> &profiles,
    const QList<MultiviewMosaicPreset> &mosaics, const QList<TVScheduleRule> &rules)
{
    PackReading reading;
    const auto document
        = NimbTVBundleDocument::readFile(path, TVLibraryController::maxPackBytes, &reading.error, &reading.textsCut);
    if (!document)
        return reading;
    // Filtering comes before the merge so that dropped entries cannot enter the merged lists. The
    // filtered document is also what importNimbTVBundle merges again if the library has changed
    // meanwhile.
    reading.document = document->withUnsafeEntriesDropped(&reading.droppedUnsafeEntries);
    reading.merged = NimbTVBundleDocument::merge(*reading.document, profiles, mosaics, rules);
    return reading;
}

// Parsing a large pack takes seconds: never on the GUI thread.
QCoro::Task<PackReading> readPackOffThread(QString path, QList<TVProfile> profiles,
    QList<MultiviewMosaicPreset> mosaics, QList<TVScheduleRule> rules)
{
    // The captures are copies. QList is implicitly shared, so copying is cheap, and the worker
    // keeps its own hold on the data while the GUI thread may replace the library's lists.
    QFuture<PackReading> reading = QtConcurrent::run([path, profiles, mosaics, rules] {
        return readAndMerge(path, profiles, mosaics, rules);
    });
    // The result lands on a later turn of the event loop even when the thread
    // is done first: a caller never sees the library change inside its own call.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    PackReading read = co_await reading;
    // The pack's parsed document is gone: give its memory back.
    NimbHeap::returnFreedMemory();
    co_return read;
}

QStringList packFilters(NimbLanguage language, bool withJSON)
{
    QStringList filters { nimbText(QStringLiteral("NimbTV channel packs (*.nimbtv)"),
        QStringLiteral("NimbTV kanal paketleri (*.nimbtv)"), language) };
    if (withJSON)
        filters << nimbText(QStringLiteral("JSON files (*.json)"), QStringLiteral("JSON dosyaları (*.json)"), language);
    return filters;
}

} // namespace

void TVLibraryController::presentExportNimbTVBundlePanel()
{
    // The panel answers through a callback at some later time, when the controller may already be
    // destroyed; the QPointer then reads as null and the choice is ignored.
    QPointer<TVLibraryController> self(this);
    TVFilePanelRequest request;
    request.kind = TVFilePanelRequest::Kind::saveFile;
    request.title = t(QStringLiteral("Export NimbTV Channel Pack (.nimbtv)"),
        QStringLiteral("NimbTV Kanal Paketini Dışa Aktar (.nimbtv)"));
    request.nameFilters = packFilters(m_language, false);
    request.proposedFileName = NimbTVBundleDocument::exportFileName();
    request.chosen = [self](const QUrl &url) {
        if (self)
            self->exportNimbTVBundle(url);
    };
    emit filePanelRequested(request);
}

void TVLibraryController::exportNimbTVBundle(const QUrl &fileURL)
{
    const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.toString();
    const NimbTVBundleDocument document
        = NimbTVBundleDocument::forExport(profilesForWriting(), mosaicPresets(), m_scheduleRules, now());
    // A returned error means the write failed; an empty optional is success, and only then is the
    // success toast reached.
    if (const auto error = NimbAtomicFile::write(path, document.encodeJSON())) {
        logger().warn(QStringLiteral("Channel pack export failed: ") + error->logText(), kPacksLog);
        toast(error->description(m_language), true);
        return;
    }
    const QString name = QFileInfo(path).fileName();
    const qsizetype count = m_profiles.size();
    toast(nimbText(QStringLiteral("Exported %1 profiles to %2").arg(count).arg(name),
        QStringLiteral("%1 profil %2 dosyasına dışa aktarıldı").arg(count).arg(name), m_language));
}

void TVLibraryController::presentImportNimbTVBundlePanel()
{
    QPointer<TVLibraryController> self(this);
    TVFilePanelRequest request;
    request.kind = TVFilePanelRequest::Kind::openFile;
    request.title = t(QStringLiteral("Import NimbTV Channel Pack (.nimbtv)"),
        QStringLiteral("NimbTV Kanal Paketi İçe Aktar (.nimbtv)"));
    request.nameFilters = packFilters(m_language, true);
    request.chosen = [self](const QUrl &url) {
        if (self)
            self->importNimbTVBundleFile(url);
    };
    emit filePanelRequested(request);
}

// A dry run of the import: the same read and merge, but only the counts are kept and the library
// is left as it was. After the co_await no member is touched, so no QPointer is needed here;
// fileURL is taken by value because it is used again after the suspension.
QCoro::Task<TVPackCheck> TVLibraryController::checkNimbTVBundleFile(QUrl fileURL) const
{
    auto reading = readPackOffThread(localPath(fileURL), m_profiles, mosaicPresets(), m_scheduleRules);
    const PackReading read = co_await reading;
    TVPackCheck check;
    if (!read.document) {
        check.error = read.error;
        co_return check;
    }
    TVPackImportPreview preview;
    preview.fileName = QFileInfo(localPath(fileURL)).fileName();
    preview.addedProfiles = read.merged.addedProfiles;
    preview.addedChannels = read.merged.addedChannels;
    preview.addedMosaics = read.merged.addedMosaics;
    preview.addedRules = read.merged.addedRules;
    preview.droppedUnsafeEntries = read.droppedUnsafeEntries;
    check.preview = preview;
    co_return check;
}

void TVLibraryController::importNimbTVBundleFile(const QUrl &fileURL)
{
    // The returned task is dropped on purpose of this plain void entry point: the coroutine keeps
    // running by itself, and this call returns before the pack has been read.
    importNimbTVBundle(fileURL);
}

QCoro::Task<void> TVLibraryController::importNimbTVBundle(QUrl fileURL)
{
    QPointer<TVLibraryController> self(this);
    // These copies go to the worker and also serve as the mark for detecting change. While they
    // are held, a write to a member list must detach it, so isSharedWith turns false. It compares
    // storage, not content: a list rebuilt with equal entries counts as changed, which costs just
    // one more merge.
    const QList<TVProfile> profiles = m_profiles;
    const QList<MultiviewMosaicPreset> mosaics = mosaicPresets();
    const QList<TVScheduleRule> rules = m_scheduleRules;
    auto reading = readPackOffThread(localPath(fileURL), profiles, mosaics, rules);
    PackReading read = co_await reading;
    // Must stay ahead of any member access, as the controller can be destroyed during the wait.
    if (!self)
        co_return;
    if (!read.document) {
        // The overload of arg taking several strings fills all places in one pass, so a "%2"
        // inside the file name is not replaced. The log is in English whatever language the toast
        // uses.
        logger().warn(QStringLiteral("Channel pack %1 refused: %2 (%3)")
                          .arg(QFileInfo(localPath(fileURL)).fileName(), read.error.description(NimbLanguage::en),
                              read.error.detail),
            kPacksLog);
        toast(TVPackCheck::refusal(read.error, m_language), true);
        co_return;
    }
    // The library changed while the pack was read: merge into what it is now.
    if (!m_profiles.isSharedWith(profiles) || !mosaicPresets().isSharedWith(mosaics)
        || !m_scheduleRules.isSharedWith(rules))
        read.merged = NimbTVBundleDocument::merge(*read.document, m_profiles, mosaicPresets(), m_scheduleRules);
    // Bound after the possible second merge, so lists and counts both describe the final result.
    // Nothing below suspends, so no event loop turn can slip in between the comparison and the
    // setters.
    const NimbTVBundleMergeResult &merged = read.merged;
    // The merged lists replace the library's lists whole, so they must already contain the entries
    // the library had.
    setProfiles(merged.profiles);
    setMosaicPresets(merged.mosaics);
    setScheduleRules(merged.rules);
    persistLibrary(0.25);
    // The pack may have brought the first enabled rule, in which case no loop is running yet.
    refreshScheduleLoop();
    logger().info(QStringLiteral("Channel pack imported: +%1 profiles, +%2 channels, +%3 mosaics, +%4 rules, %5 unsafe "
                                 "entries left out, %6 overlong texts cut")
                      .arg(merged.addedProfiles)
                      .arg(merged.addedChannels)
                      .arg(merged.addedMosaics)
                      .arg(merged.addedRules)
                      .arg(read.droppedUnsafeEntries)
                      .arg(read.textsCut),
        kPacksLog);

    TVChannelImport::ImportMessage message {
        QStringLiteral("Imported +%1 profiles, +%2 channels").arg(merged.addedProfiles).arg(merged.addedChannels),
        QStringLiteral("İçe aktarıldı: +%1 profil, +%2 kanal").arg(merged.addedProfiles).arg(merged.addedChannels)
    };
    if (read.droppedUnsafeEntries > 0) {
        message.en += QStringLiteral(" (%1 unsafe addresses or headers left out)").arg(read.droppedUnsafeEntries);
        message.tr += QStringLiteral(" (güvenli olmayan %1 adres veya başlık alınmadı)").arg(read.droppedUnsafeEntries);
    }
    if (read.textsCut > 0) {
        // Ends the first sentence before the note on cut texts is appended. With 2 profiles, 40
        // channels and 3 dropped entries the English text so far is "Imported +2 profiles, +40
        // channels (3 unsafe addresses or headers left out)."
        message.en += u'.';
        message.tr += u'.';
        TVChannelImport::appendTextsCut(message, read.textsCut);
    }
    toast(nimbText(message.en, message.tr, m_language));
}
