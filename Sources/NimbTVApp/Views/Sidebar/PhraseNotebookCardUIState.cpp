/*
 * Mirrors the library's saved notes as a header text and a short list of rows. Changes to the
 * notes or the language arrive as changed, which updates the header and rebuilds the rows through
 * refresh(). The header counts all notes while the rows stop at shownNoteLimit.
 */
#include "PhraseNotebookCardUIState.h"

#include "NimbTVViewModel.h"
#include "NimbText.h"
#include "TVLibraryController.h"

PhraseNotebookCardUIState::PhraseNotebookCardUIState(QObject *parent)
    : QObject(parent),
      m_notes(new NimbRecordListModel({"noteID", "timestamp", "channelName", "primaryText", "secondaryText"}, this))
{
    // Rows are rebuilt only through changed, so code that alters what the card shows must emit it.
    connect(this, &PhraseNotebookCardUIState::changed, this, &PhraseNotebookCardUIState::refresh);
}

void PhraseNotebookCardUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void PhraseNotebookCardUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        m_link.keep(connect(
            viewModel->library(), &TVLibraryController::savedNotesChanged, this, &PhraseNotebookCardUIState::changed));
        m_link.keep(connect(viewModel, &NimbTVViewModel::languageChanged, this, &PhraseNotebookCardUIState::changed));
    }
    emit viewModelChanged();
    // Fills the rows from the new view model, or empties them when it is null.
    emit changed();
}

QString PhraseNotebookCardUIState::headerText(qsizetype noteCount, NimbLanguage language)
{
    return nimbText(QStringLiteral("TV Phrase & Note Book"), QStringLiteral("TV İfade & Not Defteri"), language)
        + QStringLiteral(" (") + QString::number(noteCount) + QLatin1Char(')');
}

QVariantMap PhraseNotebookCardUIState::row(const TVSavedPhraseNote &note)
{
    return {{QStringLiteral("noteID"), note.id},
            {QStringLiteral("timestamp"), note.formattedTimestamp()},
            {QStringLiteral("channelName"), note.channelName},
            {QStringLiteral("primaryText"), note.primaryText},
            {QStringLiteral("secondaryText"), note.secondaryText}};
}

QString PhraseNotebookCardUIState::headerText() const
{
    const NimbTVViewModel *vm = viewModel();
    // Without a view model the header still shows, with a count of 0 in the current language.
    return headerText(vm ? vm->library()->savedNotes().size() : 0, vm ? vm->language() : NimbLanguage::current());
}

bool PhraseNotebookCardUIState::hasNotes() const
{
    return viewModel() && !viewModel()->library()->savedNotes().isEmpty();
}

void PhraseNotebookCardUIState::refresh()
{
    QList<QVariantMap> rows;
    // Takes the first notes in the library's own order without sorting: with 14 saved, rows 0 to 9
    // are shown; mid() simply returns fewer when there are fewer.
    if (const NimbTVViewModel *vm = viewModel())
        for (const TVSavedPhraseNote &note : vm->library()->savedNotes().mid(0, shownNoteLimit))
            rows.append(row(note));
    m_notes->setRecords(rows);
}
