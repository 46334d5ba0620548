#pragma once
// UpdateBannerUIState: what the update banner under the top bar shows of the
// release on offer (title, one-line summary) and of the download and install
// (button text, busy), read from the view model in the form QML binds. The
// banner's two buttons go through here: the install button calls the view
// model's install operation, the dismiss button sets its dismissed flag.
//
// Threading: GUI thread (created by the banner view or a test).

#include "NimbLanguage.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class UpdateBannerUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    // A release is on offer; everything below is empty without one.
    Q_PROPERTY(bool hasRelease READ hasRelease NOTIFY changed)
    // "NimbTV v2.4.1 Update Available" / "NimbTV v2.4.1 Güncellemesi Hazır".
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The release's summary; empty: no second line.
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    // "Update Now" until the verified image is stored, then "Install & Restart".
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    // Downloading or installing: the button shows a spinner and takes no clicks.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)

public:
    explicit UpdateBannerUIState(QObject *parent = nullptr);

    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);
    void setViewModel(NimbTVViewModel *viewModel);

    bool hasRelease() const;
    QString title() const;
    QString summary() const;
    QString buttonText() const;
    bool isBusy() const;

    // Downloads (when needed) and installs the release on offer; ignored while busy.
    Q_INVOKABLE void install();
    // Hides the banner until a check offers a release again.
    Q_INVOKABLE void dismiss();

    static QString titleText(const QString &shortVersion, NimbLanguage language);
    static QString buttonLabel(bool downloaded, NimbLanguage language);

signals:
    void viewModelChanged();
    void changed();

private:
    NimbLanguage language() const;

    ViewModelLink m_link;
};
