/*
 * Feeds the recordings tab: a list model with the first saved files, and a state object that
 * derives the panel, badges, figures and chips from the view model and its recorder. The base
 * class's changed signal drives both, since syncFiles copies the file list into the model on it
 * and QML reads the other properties again. Linking a view model also requests a folder scan. Row
 * actions look their file up in the model through fileAt, so a row means what the list currently
 * shows, and then hand it to the services.
 */
#include "RecordingsTabUIState.h"

#include "NimbTVViewModel.h"
#include "NimbText.h"
#include "TVRecorderService.h"
#include "TVServicesController.h"
#include "TVStageController.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

using namespace Qt::StringLiterals;

int RecordedFilesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent means a row is being asked for children, and it has none.
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant RecordedFilesModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are invalid, out of range, from another model or below a row, so the
    // at() that follows stays within m_files.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TVRecordedFile &file = m_files.at(index.row());
    switch (role) {
    case TitleRole:
        return file.displayTitle;
    case ExtensionRole:
        return file.fileExtension;
    case DetailRole:
        return file.formattedDate() + u" · "_s + file.formattedSize();
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordedFilesModel::roleNames() const
{
    // These names are what QML delegates bind to; renaming one here means renaming it there too.
    return {{TitleRole, "displayTitle"}, {ExtensionRole, "fileExtension"}, {DetailRole, "detailText"}};
}

void RecordedFilesModel::setFiles(const QList<TVRecordedFile> &files)
{
    // A shorter list is taken whole; of 60 files the first 50 are kept.
    const QList<TVRecordedFile> shown = files.mid(0, maxRows);
    // changed also fires for recorder progress, so this runs often with the same files. Skipping
    // the reset then spares the view from rebuilding its rows. A difference beyond the first
    // maxRows files causes no reset either.
    if (shown == m_files)
        return;
    beginResetModel();
    m_files = shown;
    endResetModel();
}

// ---------------------------------------------------------------------------

RecordingsTabUIState::RecordingsTabUIState(QObject *parent)
    : RecordingUIState(parent)
    , m_files(new RecordedFilesModel(this))
{
    // Connected in the constructor, ahead of outside listeners, so with direct connections the
    // rows are updated before later ones see changed.
    connect(this, &RecordingUIState::changed, this, &RecordingsTabUIState::syncFiles);
    connect(this, &RecordingUIState::viewModelChanged, this, [this] {
        // Each time the tab is made it asks for a fresh scan of the folder.
        if (NimbTVViewModel *vm = viewModel())
            vm->services()->refreshRecordedFiles();
    });
}

void RecordingsTabUIState::syncFiles()
{
    m_files->setFiles(viewModel() ? viewModel()->services()->recordedFiles() : QList<TVRecordedFile>());
}

void RecordingsTabUIState::setSelectedDurationMinutes(int minutes)
{
    if (minutes == m_selectedDurationMinutes)
        return;
    m_selectedDurationMinutes = minutes;
    // Both signals are needed: the first notifies the property itself, while the chips and the
    // record button label are bound to changed.
    emit selectedDurationMinutesChanged();
    emit changed();
}

QVariantList RecordingsTabUIState::durationChips() const
{
    return durationChipsFor(m_selectedDurationMinutes, language());
}

QString RecordingsTabUIState::panel() const
{
    // A missing recorder counts as unavailable, so the tab shows the missing ffmpeg panel when no
    // view model is set.
    return panelFor(recorder() && recorder()->isAvailable(), isRecording());
}

QString RecordingsTabUIState::qualityBadge() const
{
    // While recording, the badge shows the quality in use, so changing the setting midway does not
    // alter it. isRecording() is true only with a recorder, which makes the dereference valid.
    return localizedTitle(isRecording() ? recorder()->activeQuality() : settings().recordingQuality, language());
}

QString RecordingsTabUIState::formatBadge() const
{
    return rawValue(isRecording() ? recorder()->activeFormat() : settings().recordingFormat).toUpper();
}

bool RecordingsTabUIState::hasRecordableBroadcast() const
{
    return viewModel() && viewModel()->services()->hasRecordableActiveBroadcast();
}

QString RecordingsTabUIState::broadcastName() const
{
    return viewModel() ? viewModel()->stage()->currentBroadcastDisplayName() : QString();
}

QString RecordingsTabUIState::recordingChannelName() const
{
    return recorder() ? recorder()->recordingChannelName() : QString();
}

QString RecordingsTabUIState::activeSummary() const
{
    if (!recorder())
        return {};
    return localizedTitle(recorder()->activeQuality(), language()) + u" · "_s
        + rawValue(recorder()->activeFormat()).toUpper();
}

QString RecordingsTabUIState::remainingText() const
{
    return recorder() ? remainingTextFor(recorder()->formattedRemaining()) : QString();
}

QString RecordingsTabUIState::recordedSizeText() const
{
    return recorder() ? recorder()->formattedRecordedSize() : QString();
}

QString RecordingsTabUIState::lastErrorMessage() const
{
    return recorder() ? recorder()->lastErrorMessage().value_or(QString()) : QString();
}

QVariantList RecordingsTabUIState::formatChips() const
{
    QVariantList chips;
    // The selection follows the stored setting even while recording, unlike formatBadge(), which
    // then shows the recorder's active format.
    for (const TVRecordingFormat format : allRecordingFormats())
        chips << QVariantMap{{u"label"_s, rawValue(format).toUpper()},
                             {u"raw"_s, rawValue(format)},
                             {u"selected"_s, format == settings().recordingFormat},
                             {u"tooltip"_s, localizedDescription(format, language())}};
    return chips;
}

QString RecordingsTabUIState::formatDescription() const
{
    return localizedDescription(settings().recordingFormat, language());
}

QString RecordingsTabUIState::folderText() const
{
    return viewModel() ? viewModel()->services()->recordingFolderDisplayName() : QString();
}

bool RecordingsTabUIState::showsResetFolder() const
{
    // A stored path means a folder was set; without one there is nothing to reset.
    return settings().recordingFolderPath.has_value();
}

QString RecordingsTabUIState::savedTitle() const
{
    // This counts the view model's whole list and not the model's rows: with 72 files the title
    // says (72) while files holds 50.
    const QString count = u" ("_s + QString::number(savedCount()) + u')';
    return nimbText(u"Saved Recordings"_s, u"Kayıtlı Yayınlar"_s, language()) + count;
}

int RecordingsTabUIState::savedCount() const
{
    return viewModel() ? int(viewModel()->services()->recordedFiles().size()) : 0;
}

bool RecordingsTabUIState::isRefreshing() const
{
    return viewModel() && viewModel()->services()->isRefreshingRecordings();
}

void RecordingsTabUIState::copyInstallCommand()
{
    const QString command = TVServicesController::missingFFmpegInstallCommand();
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(command);
    }
    // The toast needs a view model, but the copy above does not.
    if (NimbTVViewModel *vm = viewModel())
        vm->showToast(nimbText(u"Copied `"_s + command + u'`', u'`' + command + u"` kopyalandı"_s, language()),
                      false, false);
}

void RecordingsTabUIState::resetFolder()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->services()->resetRecordingFolderToDefault();
}

void RecordingsTabUIState::refresh()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->services()->refreshRecordedFiles();
}

std::optional<TVRecordedFile> RecordingsTabUIState::fileAt(int row) const
{
    // A returned file implies a view model, which play and trash rely on when they dereference it.
    // The file is returned by value, so it stays intact if an action leads to m_files being
    // replaced.
    if (!viewModel() || row < 0 || row >= m_files->files().size())
        return std::nullopt;
    return m_files->files().at(row);
}

void RecordingsTabUIState::play(int row)
{
    if (const auto file = fileAt(row))
        viewModel()->services()->playRecordedFile(*file);
}

void RecordingsTabUIState::reveal(int row)
{
    const auto file = fileAt(row);
    if (!file)
        return;
    NimbTVViewModel *vm = viewModel();
    // The list reflects the last scan, so the file may have been removed from disk since.
    if (!QFileInfo::exists(file->url.toLocalFile())) {
        // Nothing to show: the list is out of date.
        vm->services()->refreshRecordedFiles();
        vm->showToast(
            nimbText(u"Recording file no longer exists."_s, u"Kayıt dosyası artık bulunamıyor."_s, language()), true,
            false);
        return;
    }
    vm->services()->revealRecordingInFileManager(*file);
}

void RecordingsTabUIState::trash(int row)
{
    if (const auto file = fileAt(row))
        viewModel()->services()->deleteRecordedFile(*file);
}

QString RecordingsTabUIState::recordButtonLabelFor(int minutes, NimbLanguage language)
{
    // Values below 1, including 0 for Manual, have no length to name, so the label gives the
    // shortcut instead.
    if (minutes < 1)
        return nimbText(u"Start Recording (Ctrl+Shift+R)"_s, u"Yayını Kaydet (Ctrl+Shift+R)"_s, language);
    const QString n = QString::number(minutes);
    return nimbText(u"Start Recording ("_s + n + u" min)"_s, u"Yayını Kaydet ("_s + n + u" dk)"_s, language);
}

QVariantList RecordingsTabUIState::durationChipsFor(int selectedMinutes, NimbLanguage language)
{
    struct Choice
    {
        int minutes;
        QString en;
        QString tr;
    };
    // Built once with both languages, since the language is picked on each call.
    static const QList<Choice> choices = {{0, u"Manual"_s, u"Süresiz"_s},
                                          {15, u"15m"_s, u"15 dk"_s},
                                          {30, u"30m"_s, u"30 dk"_s},
                                          {60, u"60m"_s, u"60 dk"_s},
                                          {120, u"120m"_s, u"120 dk"_s}};
    QVariantList chips;
    // A duration not listed, such as 45, selects no chip.
    for (const Choice &choice : choices)
        chips << QVariantMap{{u"label"_s, nimbText(choice.en, choice.tr, language)},
                             {u"minutes"_s, choice.minutes},
                             {u"selected"_s, choice.minutes == selectedMinutes}};
    return chips;
}

QString RecordingsTabUIState::panelFor(bool isAvailable, bool isRecording)
{
    // Availability is tested first, so an unavailable recorder gives "missingFFmpeg" even if
    // isRecording is true.
    if (!isAvailable)
        return u"missingFFmpeg"_s;
    return isRecording ? u"recording"_s : u"idle"_s;
}

QString RecordingsTabUIState::remainingTextFor(const std::optional<QString> &remaining)
{
    return remaining ? u"(-"_s + *remaining + u')' : QString();
}
