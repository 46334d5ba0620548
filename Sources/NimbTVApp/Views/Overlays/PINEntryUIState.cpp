/*
 * Carries the typed PIN from the prompt to the view model's library and mirrors the pending prompt
 * back as title and button texts. Linking a view model connects its signals; a change of the
 * pending prompt empties m_code before changed() is emitted. submit() passes the text on for
 * checking and answers a refusal with an empty field and refused(). Without a view model the texts
 * are English, nothing is pending and submit() returns false.
 */
#include "PINEntryUIState.h"

#include "NimbTVViewModel.h"
#include "NimbText.h"
#include "TVLibraryController.h"

#include <QTextBoundaryFinder>

PINEntryUIState::PINEntryUIState(QObject *parent)
    : QObject(parent)
{
}

void PINEntryUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void PINEntryUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        // Each prompt starts with an empty field.
        m_link.keep(connect(viewModel->library(), &TVLibraryController::pendingPINPromptChanged, this, [this] {
            setCode(QString());
            emit changed();
        }));
        m_link.keep(connect(viewModel, &NimbTVViewModel::languageChanged, this, &PINEntryUIState::changed));
    }
    emit viewModelChanged();
    emit changed();
}

void PINEntryUIState::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    emit codeChanged();
}

int PINEntryUIState::graphemeCount(const QString &text)
{
    // The finder starts at 0 and returns -1 past the end, so an empty text counts 0. An e followed
    // by a combining accent is two code units but one step, so it adds 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool PINEntryUIState::canUnlock() const
{
    return graphemeCount(m_code) >= 4;
}

bool PINEntryUIState::isPending() const
{
    const NimbTVViewModel *vm = m_link.get();
    return vm && vm->library()->pendingPINPrompt().has_value();
}

QString PINEntryUIState::title() const
{
    const NimbTVViewModel *vm = m_link.get();
    return vm && vm->library()->pendingPINPrompt() ? vm->library()->pendingPINPrompt()->title : QString();
}

QString PINEntryUIState::t(const char16_t *en, const char16_t *tr) const
{
    const NimbTVViewModel *vm = m_link.get();
    return nimbText(QString::fromUtf16(en), QString::fromUtf16(tr), vm ? vm->language() : NimbLanguage::en);
}

QString PINEntryUIState::cancelText() const
{
    return t(u"Cancel", u"Vazgeç");
}

QString PINEntryUIState::unlockText() const
{
    return t(u"Unlock", u"Kilidi Aç");
}

bool PINEntryUIState::submit()
{
    NimbTVViewModel *vm = m_link.get();
    if (!vm)
        return false;
    if (vm->library()->verifyPendingPIN(m_code))
        return true;
    // The field is emptied before refused() goes out, so a slot that reads code() there already
    // sees it empty.
    setCode(QString());
    emit refused();
    return false;
}

void PINEntryUIState::cancel()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->library()->cancelPendingPINPrompt();
}
