// The TV note book and the catch-up digest: keep a moment of a broadcast
// (channel, programme, position, the subtitle lines on screen and a comment),
// delete notes with undo, export them as Markdown or JSON, and summarise the
// playing programme so far.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"

#include "NimbText.h"

#include <QSaveFile>

#include <cmath>

// Saves the moment on stage as a note, builds a digest of the running programme, and deletes or
// exports saved notes. The first two start from one snapshot taken through m_in.stageMoment, or
// from an empty one when that function is not set. Changes to the notes are made on a copy of
// m_savedNotes, which is then handed to setSavedNotes() and followed by a request to persist. Both
// exports share one panel helper, whose callback writes the file.
void TVLibraryController::saveCurrentPhraseNote(const QString &customComment)
{
    const TVStageMoment moment = m_in.stageMoment ? m_in.stageMoment() : TVStageMoment{};
    QString channelName;
    std::optional<TVChannel> channel;
    // A world channel on stage takes precedence over the profile's active channel, so a note can
    // be saved even if the profile has none active.
    if (moment.worldChannel) {
        channelName = moment.worldChannel->name;
    } else {
        const TVProfile profile = activeProfile();
        for (const TVChannel &candidate : profile.channels) {
            // The optional is tested before it is read: with no active channel nothing matches,
            // and the user is asked to tune one first.
            if (profile.activeChannelID && candidate.id == *profile.activeChannelID) {
                channel = candidate;
                break;
            }
        }
        if (!channel) {
            toast(t(QStringLiteral("Tune a channel first to save a note."),
                QStringLiteral("Not kaydetmek için önce bir kanal açın.")));
            return;
        }
        channelName = channel->name;
    }
    const std::optional<TVProgram> &program = moment.program;
    const QString programTitle = program ? program->title : channelName;
    QString address;
    // The most exact address wins: the programme's own, then the world channel's primary stream,
    // then the channel's query or address. It stays empty if a world channel has no stream.
    if (program) {
        address = program->watchURL().toString();
    } else if (moment.worldChannel) {
        if (const auto stream = moment.worldChannel->primaryStream())
            address = stream->url;
    } else if (channel) {
        address = channel->queryOrURL;
    }
    // A missing or empty subtitle line is replaced by the programme title, which is itself the
    // channel name when no programme is known.
    const QString primaryText
        = (moment.primaryCue && !moment.primaryCue->text.isEmpty()) ? moment.primaryCue->text : programTitle;
    const QString secondaryText = moment.secondaryCue ? moment.secondaryCue->text : QString();
    const double position = moment.position;

    // The position may be NaN, infinite or negative; each of these is stored as 0.0, while 754.2
    // is kept as it is.
    const TVSavedPhraseNote note = TVSavedPhraseNote::make(QUuid::createUuid(), now(), channelName, programTitle,
        address, (std::isfinite(position) && position > 0) ? position : 0.0, primaryText, secondaryText,
        customComment.trimmed());
    auto notes = m_savedNotes;
    // The newest note goes to the front, so the list runs from latest to earliest as notes are
    // added.
    notes.prepend(note);
    setSavedNotes(notes);
    persistLibrary(0.25);
    const QString stamp = note.formattedTimestamp();
    toast(t(QStringLiteral("Saved TV note at [") + stamp + QStringLiteral("]"),
        QStringLiteral("[") + stamp + QStringLiteral("] anı TV Not Defterine kaydedildi")));
}

void TVLibraryController::showCatchUpDigest()
{
    const TVStageMoment moment = m_in.stageMoment ? m_in.stageMoment() : TVStageMoment{};
    const std::optional<TVProgram> &program = moment.program;
    if (!program) {
        toast(t(QStringLiteral("Play a program first to build a summary."),
            QStringLiteral("Özet çıkarmak için önce bir yayın açın.")));
        return;
    }
    // The secondary captions are used only if there are no primary ones; the two tracks are never
    // mixed.
    const QList<TVSubtitleCue> &captions = moment.primaryCues.isEmpty() ? moment.secondaryCues : moment.primaryCues;
    // Stays empty for a live broadcast, so no cut-off is passed. Otherwise it is the playing
    // position, and a position that is not a finite positive number becomes 0.0.
    std::optional<double> cutOff;
    if (!moment.isLive) {
        const double position = moment.position;
        cutOff = (std::isfinite(position) && position > 0) ? position : 0.0;
    }
    const BroadcastCatchUpDigest digest
        = CatchUpDigestGenerator::generate(program->title, moment.chapters, captions, cutOff);
    // Either chapter points or key sentences are enough to show a digest. When both are empty, the
    // one shown before is left in place.
    if (digest.chapterPoints.isEmpty() && digest.keySentences.isEmpty()) {
        toast(t(QStringLiteral("No chapters or captions available on this broadcast for summary."),
            QStringLiteral("Bu yayında özet çıkarılacak bölüm veya altyazı bulunmuyor.")));
        return;
    }
    setActiveCatchUpDigest(digest);
}

void TVLibraryController::deletePhraseNote(const QUuid &id)
{
    const auto it = std::find_if(
        m_savedNotes.cbegin(), m_savedNotes.cend(), [&](const TVSavedPhraseNote &n) { return n.id == id; });
    if (it == m_savedNotes.cend())
        return;
    // Index and note are copied out before the removal, since the undo record needs both and the
    // iterator belongs to the old list.
    const qsizetype index = std::distance(m_savedNotes.cbegin(), it);
    const TVSavedPhraseNote note = *it;
    auto notes = m_savedNotes;
    notes.removeAt(index);
    setSavedNotes(notes);
    persistLibrary(0.25);
    TVDeleted::PhraseNote item;
    item.index = index;
    item.note = note;
    const QString stamp = note.formattedTimestamp();
    // The label is passed in both languages, so it does not depend on the language set at the time
    // of deletion.
    emit deletionRecorded(TVDeletedItem { item }, QStringLiteral("TV note [") + stamp + QStringLiteral("]"),
        QStringLiteral("[") + stamp + QStringLiteral("] TV notu"));
}

void TVLibraryController::exportPhraseNotesMarkdown()
{
    if (m_savedNotes.isEmpty()) {
        toast(
            t(QStringLiteral("No saved TV notes to export."), QStringLiteral("Dışa aktarılacak kayıtlı TV notu yok.")));
        return;
    }
    presentPhraseNotesExportPanel(
        t(QStringLiteral("Export TV Notes (Markdown)"), QStringLiteral("TV Notlarını Dışa Aktar (Markdown)")),
        QStringLiteral("NimbTV-Notes.md"), QStringLiteral("Markdown (*.md)"), false);
}

void TVLibraryController::exportPhraseNotesJSON()
{
    if (m_savedNotes.isEmpty()) {
        toast(
            t(QStringLiteral("No saved TV notes to export."), QStringLiteral("Dışa aktarılacak kayıtlı TV notu yok.")));
        return;
    }
    presentPhraseNotesExportPanel(
        t(QStringLiteral("Export TV Notes (JSON)"), QStringLiteral("TV Notlarını Dışa Aktar (JSON)")),
        QStringLiteral("NimbTV-Notes.json"), QStringLiteral("JSON (*.json)"), true);
}

void TVLibraryController::presentPhraseNotesExportPanel(
    const QString &title, const QString &proposedName, const QString &nameFilter, bool json)
{
    QPointer<TVLibraryController> self(this);
    TVFilePanelRequest request;
    request.kind = TVFilePanelRequest::Kind::saveFile;
    request.title = title;
    request.proposedFileName = proposedName;
    request.nameFilters = { nameFilter };
    // The format is captured by value, because the panel answers after this method may have
    // returned. A null pointer means the controller is gone and nothing is written.
    request.chosen = [self, json](const QUrl &url) {
        if (self)
            self->writePhraseNotesExport(url, json);
    };
    emit filePanelRequested(request);
}

void TVLibraryController::writePhraseNotesExport(const QUrl &fileURL, bool json)
{
    // Tested again although the export methods did so before opening the panel: the notes may have
    // been deleted while it was open.
    if (m_savedNotes.isEmpty()) {
        toast(
            t(QStringLiteral("No saved TV notes to export."), QStringLiteral("Dışa aktarılacak kayıtlı TV notu yok.")));
        return;
    }
    const QByteArray bytes = json ? TVPhraseNoteExporter::exportJSON(m_savedNotes)
                                  : TVPhraseNoteExporter::exportMarkdown(m_savedNotes).toUtf8();
    const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.toString();
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    // The steps run in order and stop at the first failure. A short write counts as one too, so an
    // incomplete export is not committed.
    const bool written
        = !path.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        const QString reason = file.errorString();
        toast(t(QStringLiteral("Could not export TV notes: ") + reason,
                      QStringLiteral("TV notları dışa aktarılamadı: ") + reason),
            true);
        return;
    }
    const QString count = QString::number(m_savedNotes.size());
    toast(json ? t(QStringLiteral("Exported ") + count + QStringLiteral(" notes to JSON"),
                  count + QStringLiteral(" not JSON olarak kaydedildi"))
                   : t(QStringLiteral("Exported ") + count + QStringLiteral(" notes to Markdown"),
                       count + QStringLiteral(" not Markdown olarak kaydedildi")));
}
