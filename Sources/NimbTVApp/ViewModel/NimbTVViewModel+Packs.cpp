// Channel packs: the library's profiles, mosaic presets and daily rules
// exported as one ".nimbtv" file, and packs merged into the library.

#include "NimbTVViewModel.h"

#include "NimbTVBundleDocument.h"
#include "NimbText.h"
#include "NimbAtomicFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Moves channel packs between disk and library through file panels that are requested by signal
// and answer through a callback. Export writes a document built from the current lists. Preview
// and import share the same reading and merging steps, but preview only reports the counts, while
// import replaces the library's lists with the merged ones, saves and refreshes the schedule loop.
// A pack that cannot be read changes nothing.
const QString kPacksLog = QStringLiteral("packs");

struct ReadPack
{
    NimbTVBundleDocument document;
    // Filled by withUnsafeEntriesDropped() and passed on to the preview, the log and the toast.
    qint64 droppedUnsafeEntries = 0;
};

// The pack at `url` with its unsafe entries left out; none when the file
// cannot be read (missing, too large, unreadable) or is not a pack.
std::optional<ReadPack> readPack(const QUrl &url, qint64 maxBytes, QString *why)
{
    // A URL without a scheme is taken as a plain path, so "packs/a.nimbtv" is used as it stands.
    // Any other non-local URL, such as an https one, gives an empty path and is refused below.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.scheme().isEmpty() ? url.toString() : QString();
    const QFileInfo info(path);
    // The size is checked before readAll() so that an oversized file is never loaded into memory;
    // a file of exactly maxBytes still passes. Folders and missing files fail isFile().
    if (path.isEmpty() || !info.isFile() || info.size() > maxBytes) {
        *why = QStringLiteral("not a readable file of at most %1 bytes").arg(maxBytes);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return std::nullopt;
    }
    NimbTVBundleError error;
    const auto document = NimbTVBundleDocument::decodeJSON(file.readAll(), &error);
    if (!document) {
        *why = error.detail;
        return std::nullopt;
    }
    ReadPack pack;
    pack.document = document->withUnsafeEntriesDropped(&pack.droppedUnsafeEntries);
    return pack;
}

// The pack filter comes first in either case; only the import panel also offers plain JSON files.
QStringList packFilters(NimbLanguage language, bool withJSON)
{
    QStringList filters { nimbText(QStringLiteral("NimbTV channel packs (*.nimbtv)"),
        QStringLiteral("NimbTV kanal paketleri (*.nimbtv)"), language) };
    if (withJSON)
        filters << nimbText(QStringLiteral("JSON files (*.json)"), QStringLiteral("JSON dosyaları (*.json)"), language);
    return filters;
}

} // namespace

void NimbTVViewModel::presentExportNimbTVBundlePanel()
{
    // The panel may answer after the view model is gone, so the callback holds a guarded pointer
    // and then does nothing.
    QPointer<NimbTVViewModel> self(this);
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

void NimbTVViewModel::exportNimbTVBundle(const QUrl &fileURL)
{
    const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.toString();
    const NimbTVBundleDocument document
        = NimbTVBundleDocument::forExport(profilesForWriting(), m_mosaicPresets, m_scheduleRules, now());
    // A value returned here means the write failed, and the early return keeps the success message
    // from showing.
    if (const auto error = NimbAtomicFile::write(path, document.encodeJSON())) {
        logger().warn(QStringLiteral("Channel pack export failed: ") + error->logText(), kPacksLog);
        showToast(error->description(m_language), true, false);
        return;
    }
    const QString name = QFileInfo(path).fileName();
    const qsizetype count = m_profiles.size();
    // The file name is filled in last, so a "%1" inside it is not taken for a placeholder.
    showToast(nimbText(QStringLiteral("Exported %1 profiles to %2").arg(count).arg(name),
        QStringLiteral("%1 profil %2 dosyasına dışa aktarıldı").arg(count).arg(name), m_language));
}

void NimbTVViewModel::presentImportNimbTVBundlePanel()
{
    QPointer<NimbTVViewModel> self(this);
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

// Runs the merge against the current library without storing the result. Import reads and merges
// again, so its counts can differ if the file or the library changes in between. The reason for a
// refusal is not passed on; the caller just gets no preview.
std::optional<TVPackImportPreview> NimbTVViewModel::previewNimbTVBundleFile(const QUrl &fileURL) const
{
    QString why;
    const auto pack = readPack(fileURL, maxPackBytes, &why);
    if (!pack)
        return std::nullopt;
    const NimbTVBundleMergeResult merged
        = NimbTVBundleDocument::merge(pack->document, m_profiles, m_mosaicPresets, m_scheduleRules);
    TVPackImportPreview preview;
    preview.fileName = QFileInfo(fileURL.toLocalFile()).fileName();
    preview.addedProfiles = merged.addedProfiles;
    preview.addedChannels = merged.addedChannels;
    preview.addedMosaics = merged.addedMosaics;
    preview.addedRules = merged.addedRules;
    preview.droppedUnsafeEntries = pack->droppedUnsafeEntries;
    return preview;
}

void NimbTVViewModel::importNimbTVBundleFile(const QUrl &fileURL)
{
    QString why;
    const auto pack = readPack(fileURL, maxPackBytes, &why);
    if (!pack) {
        // The precise reason goes only to the log; the user sees one general message for every
        // kind of refusal.
        logger().warn(QStringLiteral("Channel pack refused: ") + why, kPacksLog);
        showToast(t(QStringLiteral("Invalid .nimbtv package file."), QStringLiteral("Geçersiz .nimbtv paket dosyası.")),
            true, false);
        return;
    }
    // The merge gets the library's present lists and returns complete new ones, which is why the
    // setters below replace rather than append.
    const NimbTVBundleMergeResult merged
        = NimbTVBundleDocument::merge(pack->document, m_profiles, m_mosaicPresets, m_scheduleRules);
    setProfiles(merged.profiles);
    setMosaicPresets(merged.mosaics);
    setScheduleRules(merged.rules);
    // Comes after all three setters, so profiles, mosaics and rules from the pack are in place
    // before the save is requested and the schedule loop refreshed.
    persistLibrary(0.25);
    refreshScheduleLoop();
    logger().info(QStringLiteral("Channel pack imported: +%1 profiles, +%2 channels, +%3 mosaics, +%4 rules, %5 unsafe "
                                 "entries left out")
                      .arg(merged.addedProfiles)
                      .arg(merged.addedChannels)
                      .arg(merged.addedMosaics)
                      .arg(merged.addedRules)
                      .arg(pack->droppedUnsafeEntries),
        kPacksLog);

    // The toast names only profiles and channels; added mosaics and rules appear in the log line
    // above.
    QString en
        = QStringLiteral("Imported +%1 profiles, +%2 channels").arg(merged.addedProfiles).arg(merged.addedChannels);
    QString tr
        = QStringLiteral("İçe aktarıldı: +%1 profil, +%2 kanal").arg(merged.addedProfiles).arg(merged.addedChannels);
    // The suffix appears only when something was dropped. With 2 profiles, 14 channels and 3
    // dropped entries the text reads "Imported +2 profiles, +14 channels (3 unsafe addresses or
    // headers left out)".
    if (pack->droppedUnsafeEntries > 0) {
        en += QStringLiteral(" (%1 unsafe addresses or headers left out)").arg(pack->droppedUnsafeEntries);
        tr += QStringLiteral(" (güvenli olmayan %1 adres veya başlık alınmadı)").arg(pack->droppedUnsafeEntries);
    }
    showToast(nimbText(en, tr, m_language));
}
