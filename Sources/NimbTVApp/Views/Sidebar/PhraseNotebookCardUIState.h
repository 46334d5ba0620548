#pragma once
// PhraseNotebookCardUIState: the notebook card's header ("TV Phrase & Note Book
// (n)", counting every saved note) and its rows: the ten newest notes, newest
// first, each with its position, channel and the two subtitle lines. The
// card holds nothing else; saving, the digest, deleting and the exports are
// view-model operations.
//
// Threading: GUI thread (created by the card or a test).

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;
struct TVSavedPhraseNote;

class PhraseNotebookCardUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(bool hasNotes READ hasNotes NOTIFY changed)
    // noteID, timestamp, channelName, primaryText, secondaryText
    Q_PROPERTY(QAbstractListModel *notes READ notes CONSTANT)

public:
    explicit PhraseNotebookCardUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    QString headerText() const;
    bool hasNotes() const;
    QAbstractListModel *notes() const { return m_notes; }

    // Rules, for the tests.
    static constexpr int shownNoteLimit = 10;
    static QString headerText(qsizetype noteCount, NimbLanguage language);
    static QVariantMap row(const TVSavedPhraseNote &note);

signals:
    void viewModelChanged();
    void changed();

private:
    void refresh();

    ViewModelLink m_link;
    NimbRecordListModel *m_notes;
};
