#pragma once
// SecondScreenConsoleUIState: what the director console shows on the main
// window's stage while the broadcast plays on the second screen: where the
// broadcast went, what is on, and the way back. It keeps nothing of its own;
// every change of the view model recomputes the texts.
//
// Threading: GUI thread (created by the console view or a test).

#include "NimbLanguage.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NimbTVViewModel;

class SecondScreenConsoleUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    // "Broadcasting on <screen>" / "<screen> Ekranında Yayın Aktif".
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The programme on air, else the active channel's name, else "NimbTV".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString returnTitle READ returnTitle NOTIFY changed)

public:
    explicit SecondScreenConsoleUIState(QObject *parent = nullptr);

    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);
    void setViewModel(NimbTVViewModel *viewModel);

    const QString &title() const { return m_title; }
    const QString &subtitle() const { return m_subtitle; }
    const QString &returnTitle() const { return m_returnTitle; }

    // Brings the video back to this computer through the view model's
    // second-screen request (nothing when no one installed it).
    Q_INVOKABLE void returnVideo();

    // The rules behind the texts.
    static QString titleFor(const QString &screenName, NimbLanguage language);
    // The programme's title wins; without one the channel's name; without an
    // active channel "NimbTV".
    static QString subtitleFor(const std::optional<QString> &programTitle, const std::optional<QString> &channelName);

signals:
    void viewModelChanged();
    void changed();

private:
    void refresh();

    ViewModelLink m_link;
    QString m_title;
    QString m_subtitle;
    QString m_returnTitle;
};
