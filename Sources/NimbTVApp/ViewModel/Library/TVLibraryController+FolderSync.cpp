// Folder sync (the library's profiles, mosaics and schedule rules mirrored as
// "NimbTV-Sync.nimbtv" in a folder of the user's choice, merged in at start-up
// and on request), the YouTube subscriptions import and the history reset.
//
// Safety of the sync file: nothing is written into a folder before its file was
// read this session (or found missing), so a save can never replace another
// machine's file unseen; a file that exists but cannot be read or decoded is
// left exactly as it is, and the folder receives no writes until a later sync
// reads it. Writes run on one serial worker, the latest request winning.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"

#include "TVProfileStore.h"

#include "NimbText.h"
#include "TVGuideHelper.h"
#include "TVSubscriptionsImport.h"
#include "TVSyncFolderWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Keeps the library in step with one bundle file in a chosen folder, and also imports subscription
// lists and resets the history. A sync reads the file, merges it into the profiles, mosaics and
// rules, marks the folder as read and only then requests a write. That mark, m_syncFolderReadPath,
// is the shared guard: writes go out only while it equals the configured folder. The file panels
// answer through callbacks that lead back into the matching import or choose method.
const QString kSyncLog = QStringLiteral("sync");

} // namespace

// Created on first use and kept for later requests. The controller is its QObject parent and
// deletes it.
TVSyncFolderWriter *TVLibraryController::syncFolderWriter()
{
    if (!m_syncWriter)
        m_syncWriter = new TVSyncFolderWriter(this);
    return m_syncWriter;
}

void TVLibraryController::presentSelectSyncFolderPanel()
{
    // The panel may answer after the controller is gone, so the callback holds a QPointer and does
    // nothing once that is null.
    QPointer<TVLibraryController> self(this);
    TVFilePanelRequest request;
    request.kind = TVFilePanelRequest::Kind::openFolder;
    request.title = t(QStringLiteral("Choose Sync Folder (e.g. cloud drive / NimbTV)"),
        QStringLiteral("Senkron Klasörü Seç (ör. bulut sürücü / NimbTV)"));
    request.startFolder = QDir::homePath();
    request.canCreateFolders = true;
    request.chosen = [self](const QUrl &url) {
        if (self)
            self->chooseSyncFolder(url);
    };
    emit filePanelRequested(request);
}

void TVLibraryController::chooseSyncFolder(const QUrl &folderURL)
{
    // An address that is not a local file becomes an empty path and is ignored, leaving the
    // current folder as it was.
    const QString path = folderURL.isLocalFile() ? folderURL.toLocalFile() : QString();
    if (path.isEmpty())
        return;
    setSyncFolderPath(QDir::cleanPath(path));
    persistLibrary(0.25);
    syncWithFolder(false);
}

// Reads and merges first, writes last. With silent set, both the failure and the success toast are
// left out, while the log entries are still made.
void TVLibraryController::syncWithFolder(bool silent)
{
    if (!m_syncFolderPath || m_syncFolderPath->isEmpty())
        return;
    const QString folder = *m_syncFolderPath;
    const QString filePath = QDir(folder).filePath(NimbTVBundleDocument::syncFileName());
    const QString folderName = QFileInfo(folder).fileName();

    if (QFileInfo::exists(filePath)) {
        NimbTVBundleError error;
        const std::optional<NimbTVBundleDocument> document
            = NimbTVBundleDocument::readFile(filePath, TVProfileStore::maxLibraryBytes, &error); // the whole library
        if (!document) {
            const QString reason = error.description(NimbLanguage::en) + QLatin1Char(' ') + error.detail;
            logger().warn(QStringLiteral("Sync file %1 left unchanged: %2").arg(filePath, reason), kSyncLog);
            // Taking back the read mark stops writeSyncFolderBundleIfConfigured() for this folder
            // until a later sync reads the file. A mark that belongs to another folder is left
            // alone.
            if (m_syncFolderReadPath == folder)
                m_syncFolderReadPath.clear();
            if (!silent)
                toast(t(NimbTVBundleDocument::syncFileName()
                                  + QStringLiteral(" could not be read and was left unchanged."),
                              NimbTVBundleDocument::syncFileName() + QStringLiteral(" okunamadı ve değiştirilmedi.")),
                    true);
            return;
        }
        const NimbTVBundleMergeResult merged
            = NimbTVBundleDocument::merge(*document, m_profiles, mosaicPresets(), m_scheduleRules);
        // The counts alone are not enough: a merge can alter an existing profile, mosaic or rule
        // without adding one, so the lists are compared too. When nothing differs, the setters are
        // skipped.
        const bool changed = merged.addedProfiles > 0 || merged.addedChannels > 0 || merged.profiles != m_profiles
            || merged.mosaics != mosaicPresets() || merged.rules != m_scheduleRules;
        if (changed) {
            setProfiles(merged.profiles);
            setMosaicPresets(merged.mosaics);
            setScheduleRules(merged.rules);
            refreshScheduleLoop();
            logger().info(QStringLiteral("Sync merged %1 profiles and %2 channels from %3")
                              .arg(merged.addedProfiles)
                              .arg(merged.addedChannels)
                              .arg(filePath),
                kSyncLog);
        }
    }
    // Reached after a good read and also when the file does not exist yet. The mark must be set
    // before the write call, which would otherwise return at its guard and never create the first
    // file.
    m_syncFolderReadPath = folder;
    writeSyncFolderBundleIfConfigured();
    if (!silent)
        toast(
            t(QStringLiteral("Synced with ") + folderName, folderName + QStringLiteral(" klasörü ile eşitlendi")));
}

void TVLibraryController::writeSyncFolderBundleIfConfigured()
{
    // The two paths must match exactly. After a switch from folder A to folder B the mark still
    // names A, so saves are held back until B has been synced.
    if (!m_syncFolderPath || m_syncFolderPath->isEmpty() || m_syncFolderReadPath != *m_syncFolderPath)
        return;
    const QString filePath = QDir(*m_syncFolderPath).filePath(NimbTVBundleDocument::syncFileName());
    syncFolderWriter()->request(
        filePath, NimbTVBundleDocument::forExport(profilesForWriting(), mosaicPresets(), m_scheduleRules, now()));
}

void TVLibraryController::clearSyncFolder()
{
    setSyncFolderPath(std::nullopt);
    // Without this, choosing the same folder again would count as already read, and a save could
    // go out before its file was looked at again.
    m_syncFolderReadPath.clear();
    persistLibrary(0.25);
    toast(t(QStringLiteral("Folder sync disabled."), QStringLiteral("Klasör senkronizasyonu kapatıldı.")));
}

void TVLibraryController::presentImportYouTubeSubscriptionsCSVPanel()
{
    QPointer<TVLibraryController> self(this);
    TVFilePanelRequest request;
    request.title = t(QStringLiteral("Import YouTube Subscriptions (subscriptions.csv)"),
        QStringLiteral("YouTube Aboneliklerini İçe Aktar (subscriptions.csv)"));
    request.nameFilters = { t(QStringLiteral("CSV files (*.csv)"), QStringLiteral("CSV dosyaları (*.csv)")),
        t(QStringLiteral("Text files (*.txt)"), QStringLiteral("Metin dosyaları (*.txt)")) };
    request.chosen = [self](const QUrl &url) {
        if (self)
            self->importYouTubeSubscriptionsCSV(url);
    };
    emit filePanelRequested(request);
}

void TVLibraryController::importYouTubeSubscriptionsCSV(const QUrl &fileURL)
{
    const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.toString();
    TVSubscriptionsImportError error;
    const std::optional<QList<YouTubeSubscriptionEntry>> read = YouTubeSubscriptionsParser::readFile(path, &error);
    // A file that was read but holds no entries gets the same message as the noChannels error.
    // Other errors are reported as an unreadable file.
    if (!read || read->isEmpty()) {
        if (read || error.kind == TVSubscriptionsImportError::Kind::noChannels)
            toast(t(QStringLiteral("No YouTube subscriptions found in CSV."),
                          QStringLiteral("CSV içinde YouTube aboneliği bulunamadı.")),
                true);
        else
            toast(t(QStringLiteral("Could not read CSV file."), QStringLiteral("CSV dosyası okunamadı.")), true);
        return;
    }
    // The cap is applied before duplicates are sorted out, so entries that are already present use
    // up part of it.
    const QList<YouTubeSubscriptionEntry> entries = read->mid(0, maxSubscriptionsPerImport);

    int added = 0;
    if (!m_profiles.isEmpty()) {
        const int index = activeProfileIndex();
        // The work is done on a copy; m_profiles stays unchanged until setProfiles() receives the
        // complete new list.
        TVProfile profile = m_profiles.at(index);
        for (const YouTubeSubscriptionEntry &entry : entries) {
            // Address or name is enough for a match, ignoring case. The check runs against the
            // growing list, so an entry repeated within the file is also added just once.
            const bool present
                = std::any_of(profile.channels.cbegin(), profile.channels.cend(), [&](const TVChannel &c) {
                      return c.queryOrURL.compare(entry.channelURL, Qt::CaseInsensitive) == 0
                          || c.name.compare(entry.title, Qt::CaseInsensitive) == 0;
                  });
            if (present)
                continue;
            // The next number follows from the list size, so the first entry added to 12 channels
            // gets 13. The whole list is renumbered after the loop.
            profile.channels.append(TVChannel::make({ .id = QUuid::createUuid(),
                .channelNumber = profile.channels.size() + 1,
                .name = entry.title,
                .sourceKind = TVChannelSourceKind::youtubeHandleOrPlaylist,
                .queryOrURL = entry.channelURL,
                .categoryGroup = QStringLiteral("YouTube") }));
            ++added;
        }
        profile.channels = TVGuideHelper::renumbered(profile.channels);
        auto profiles = m_profiles;
        profiles[index] = profile;
        setProfiles(profiles);
        persistLibrary(0.25);
    }
    const QString count = QString::number(added);
    toast(t(QStringLiteral("Imported ") + count + QStringLiteral(" YouTube subscription channels."),
        count + QStringLiteral(" YouTube abonelik kanalı eklendi.")));
}

void TVLibraryController::clearWatchAndDislikeHistory()
{
    // Counted before the sets are emptied, as the toast would otherwise report zero. The two sizes
    // are simply added: 3 watched and 2 disliked give 5, and an id in both counts twice.
    const QString count = QString::number(m_watchedVideoIDs.size() + m_dislikedVideoIDs.size());
    setWatchedVideoIDs({});
    setDislikedVideoIDs({});
    persistLibrary(0.25);
    toast(t(QStringLiteral("Cleared watch & skipped history (") + count + QStringLiteral(" entries)."),
        QStringLiteral("İzleme ve geçilenler geçmişi temizlendi (") + count + QStringLiteral(" kayıt).")));
}
