#pragma once
// PINEntryUIState: the PIN prompt's typed text and what the prompt shows of
// the view model's pending prompt (its title and the button texts). The text
// is handed to the view model, which compares it and keeps the wrong-PIN
// back-off; this object never keeps, shows or logs a PIN beyond the masked
// field's own text, which a refused answer empties.
//
// Threading: GUI thread (created by the prompt view or a test).

#include "ViewModelLink.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class PINEntryUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    // Unlock needs four characters as the user sees them (graphemes), not bytes.
    Q_PROPERTY(bool canUnlock READ canUnlock NOTIFY codeChanged)
    // Whether the view model holds a prompt (its QML value cannot tell).
    Q_PROPERTY(bool isPending READ isPending NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY changed)
    Q_PROPERTY(QString unlockText READ unlockText NOTIFY changed)

public:
    explicit PINEntryUIState(QObject *parent = nullptr);

    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);
    void setViewModel(NimbTVViewModel *viewModel);

    const QString &code() const { return m_code; }
    void setCode(const QString &code);
    bool canUnlock() const;
    bool isPending() const;
    QString title() const;
    QString cancelText() const;
    QString unlockText() const;

    // Hands the text as typed to the view model. True when it unlocked; a
    // refused text (wrong, or during the back-off) empties the field and
    // emits refused().
    Q_INVOKABLE bool submit();
    // Drops the prompt without running its action.
    Q_INVOKABLE void cancel();

    // Characters as the user sees them.
    static int graphemeCount(const QString &text);

signals:
    void viewModelChanged();
    void codeChanged();
    void changed();
    void refused();

private:
    QString t(const char16_t *en, const char16_t *tr) const;

    ViewModelLink m_link;
    QString m_code;
};
