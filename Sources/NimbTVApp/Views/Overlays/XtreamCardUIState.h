#pragma once
// XtreamCardUIState: what the source cards (Xtream login, XMLTV guide, local
// folder channel) keep while the user types, and what they read of the view
// model in the form they show: whether connect, load and the guide-file
// button may be pressed, the guide's channel count and the public guide
// chips. Every action is a view-model operation; outcomes are its toasts.
// Made once per card block, dropped with it.
//
// Threading: GUI thread.

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class XtreamCardUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)

    // Typed input, kept as typed (nothing trimmed).
    Q_PROPERTY(QString serverURL READ serverURL WRITE setServerURL NOTIFY inputChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY inputChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY inputChanged)
    Q_PROPERTY(bool autoLoadXMLTV READ autoLoadXMLTV WRITE setAutoLoadXMLTV NOTIFY inputChanged)
    Q_PROPERTY(QString xmltvURL READ xmltvURL WRITE setXmltvURL NOTIFY inputChanged)

    Q_PROPERTY(bool isLoadingXtream READ isLoadingXtream NOTIFY changed)
    Q_PROPERTY(bool isLoadingXMLTV READ isLoadingXMLTV NOTIFY changed)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY changed)
    Q_PROPERTY(bool canLoadGuide READ canLoadGuide NOTIFY changed)
    // The guide file button and the chips wait for a running guide load.
    Q_PROPERTY(bool canStartGuideLoad READ canStartGuideLoad NOTIFY changed)
    // "42 ch"; empty while no guide is loaded.
    Q_PROPERTY(QString guideCountText READ guideCountText NOTIFY changed)
    // One chip per public guide: label (flag, a blank, the name), urlString.
    Q_PROPERTY(QAbstractListModel *presets READ presets CONSTANT)

public:
    explicit XtreamCardUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    QString serverURL() const { return m_serverURL; }
    void setServerURL(const QString &value);
    QString username() const { return m_username; }
    void setUsername(const QString &value);
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    bool autoLoadXMLTV() const { return m_autoLoadXMLTV; }
    void setAutoLoadXMLTV(bool value);
    QString xmltvURL() const { return m_xmltvURL; }
    void setXmltvURL(const QString &value);

    bool isLoadingXtream() const;
    bool isLoadingXMLTV() const;
    bool canConnect() const { return connectEnabled(m_serverURL, m_username, isLoadingXtream()); }
    bool canLoadGuide() const { return loadEnabled(m_xmltvURL, isLoadingXMLTV()); }
    bool canStartGuideLoad() const { return !isLoadingXMLTV(); }
    QString guideCountText() const;
    QAbstractListModel *presets() const { return m_presets; }

    // The card came on screen: an empty guide field takes the saved guide address.
    Q_INVOKABLE void fillSavedGuideAddress();
    // Starts the import with the fields as typed and forgets the password at once.
    Q_INVOKABLE void connectServer();
    Q_INVOKABLE void loadGuide();
    // The chip's address goes into the field and is loaded.
    Q_INVOKABLE void loadPreset(int index);
    Q_INVOKABLE void openGuideFile();
    Q_INVOKABLE void chooseVideoFolder();

    // Rules, for the tests.
    // Both texts must be non-empty (blanks count as filled); never while an import runs.
    static bool connectEnabled(const QString &serverURL, const QString &username, bool isLoading);
    // The address, trimmed of blanks and line breaks, must be non-empty; never while a load runs.
    static bool loadEnabled(const QString &address, bool isLoading);
    // "42 ch" for 42; empty for none.
    static QString guideCountLabel(int channels);

signals:
    void viewModelChanged();
    void inputChanged();
    void changed();

private:
    void refreshPresets();

    ViewModelLink m_link;
    QString m_serverURL;
    QString m_username;
    QString m_password;
    bool m_autoLoadXMLTV = true;
    QString m_xmltvURL;
    NimbRecordListModel *m_presets;
};
