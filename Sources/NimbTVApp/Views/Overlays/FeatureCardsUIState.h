#pragma once
// FeatureCardsUIState: what the updates, performance and sync cards read of the
// view model, in the form they show, and the few writes they make that are no
// view-model operation of their own (the two launch switches, the profile
// choice). The cards hold nothing; every outcome is a toast or a published
// state of the view model.
//
// Threading: GUI thread (created by the cards or a test).

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "TVComfortSettings.h"
#include "ViewModelLink.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NimbTVViewModel;

class FeatureCardsUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)

    // Updates card.
    Q_PROPERTY(QString runningShortVersion READ runningShortVersion NOTIFY changed)
    Q_PROPERTY(QString runningBuildNumber READ runningBuildNumber NOTIFY changed)
    // "v2025.07 · 1200 ch"; empty without a loaded world catalog.
    Q_PROPERTY(QString catalogText READ catalogText NOTIFY changed)
    Q_PROPERTY(bool autoCheckUpdatesOnLaunch READ autoCheckUpdatesOnLaunch NOTIFY changed)
    Q_PROPERTY(bool autoUpdateChannelCatalogOnLaunch READ autoUpdateChannelCatalogOnLaunch NOTIFY changed)
    Q_PROPERTY(bool isCheckingUpdates READ isCheckingUpdates NOTIFY changed)
    Q_PROPERTY(QString checkButtonText READ checkButtonText NOTIFY changed)
    // The step row wins over the summary box; both empty: no status.
    Q_PROPERTY(QString statusStepText READ statusStepText NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    // The summary is orange while a newer release is on offer, else emerald.
    Q_PROPERTY(bool summaryOffersUpdate READ summaryOffersUpdate NOTIFY changed)
    // Hours and minutes of the last check in the user's locale; empty before one.
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY changed)
    Q_PROPERTY(bool showsInstallButton READ showsInstallButton NOTIFY changed)
    Q_PROPERTY(QString installButtonText READ installButtonText NOTIFY changed)
    Q_PROPERTY(bool isInstallingUpdate READ isInstallingUpdate NOTIFY changed)

    // Performance card: profile (raw), title, caption, isSelected, in profile order.
    Q_PROPERTY(QAbstractListModel *performanceProfiles READ performanceProfiles CONSTANT)
    Q_PROPERTY(QString performanceTitle READ performanceTitle NOTIFY changed)
    Q_PROPERTY(QString performanceSummary READ performanceSummary NOTIFY changed)
    Q_PROPERTY(QString memoryLineText READ memoryLineText NOTIFY changed)
    Q_PROPERTY(bool pauseVideoWhenMinimized READ pauseVideoWhenMinimized NOTIFY changed)

    // Sync card.
    Q_PROPERTY(bool hasSyncFolder READ hasSyncFolder NOTIFY changed)
    Q_PROPERTY(QString syncFolderName READ syncFolderName NOTIFY changed)
    Q_PROPERTY(QString clearHistoryText READ clearHistoryText NOTIFY changed)
    Q_PROPERTY(bool canClearHistory READ canClearHistory NOTIFY changed)

public:
    explicit FeatureCardsUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    QString runningShortVersion() const;
    QString runningBuildNumber() const;
    QString catalogText() const;
    bool autoCheckUpdatesOnLaunch() const;
    bool autoUpdateChannelCatalogOnLaunch() const;
    bool isCheckingUpdates() const;
    QString checkButtonText() const;
    QString statusStepText() const;
    QString summaryText() const;
    bool summaryOffersUpdate() const;
    QString lastCheckedText() const;
    bool showsInstallButton() const;
    QString installButtonText() const;
    bool isInstallingUpdate() const;

    QAbstractListModel *performanceProfiles() const { return m_profiles; }
    QString performanceTitle() const;
    QString performanceSummary() const;
    QString memoryLineText() const;
    bool pauseVideoWhenMinimized() const;

    bool hasSyncFolder() const { return !syncFolderName().isEmpty(); }
    QString syncFolderName() const;
    QString clearHistoryText() const;
    bool canClearHistory() const;

    // The launch switches: one settings field each, saved after the usual debounce.
    Q_INVOKABLE void setAutoCheckUpdatesOnLaunch(bool enabled);
    Q_INVOKABLE void setAutoUpdateChannelCatalogOnLaunch(bool enabled);
    // A profile by its raw name; unknown names do nothing.
    Q_INVOKABLE void choosePerformanceProfile(const QString &raw);

    // Rules, for the tests.
    // "v" + version (or "1" without one) + " · " + count + " ch" / " kanal".
    static QString catalogLine(const std::optional<QString> &catalogVersion, qsizetype channels, NimbLanguage language);
    // The install button's text. From an AppImage it installs and restarts;
    // otherwise the verified download is shown in the file manager.
    static QString installLabel(const QString &version, bool downloaded, bool runsFromAppImage, NimbLanguage language);
    static QString lastCheckedLabel(const std::optional<QDateTime> &checkedAt, const QLocale &locale);
    // "720p", "1080p", "4K / Max": the same in every language.
    static QString profileCaption(TVPerformanceProfile profile);
    // "Logo RAM ≤ 16 MB · Live buffer ≤ 300 MB".
    static QString memoryLine(TVPerformanceProfile profile, NimbLanguage language);
    // The last component of the folder's path; empty for none or an empty path.
    static QString folderName(const std::optional<QString> &path);
    // "Clear Watched & Skipped (412)".
    static QString clearHistoryLabel(qsizetype entries, NimbLanguage language);

signals:
    void viewModelChanged();
    void changed();

private:
    void refreshProfiles();
    NimbLanguage language() const;

    ViewModelLink m_link;
    NimbRecordListModel *m_profiles;
};
