#pragma once
// SidebarUIState: the sidebar's transient input (field texts, the profile
// whose PIN is being edited, the expanded and the filter-editing channel row,
// the add-channel drawer flag), lost when the sidebar is made again, and what
// the sidebar's frame and channels tab read of the view model in the form QML
// shows: the undo pill, the missing yt-dlp banner, the scope labels, the
// list's header and empty state, the world catalog matches of the search, the
// live tab's categories, the profile rows and mode packs, and the phone
// remote's QR code. Actions call the view model; nothing here is saved.
//
// Threading: GUI thread (created by the sidebar view or a test).

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class SidebarUIState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)

    Q_PROPERTY(QString topicInput MEMBER m_topicInput NOTIFY inputChanged)
    Q_PROPERTY(QString liveInput MEMBER m_liveInput NOTIFY inputChanged)
    Q_PROPERTY(QString m3uURLInput MEMBER m_m3uURLInput NOTIFY inputChanged)
    Q_PROPERTY(QString newProfileName MEMBER m_newProfileName NOTIFY inputChanged)
    Q_PROPERTY(QString pinTargetProfileID MEMBER m_pinTargetProfileID NOTIFY inputChanged) // empty = none
    Q_PROPERTY(QString pinDraft MEMBER m_pinDraft NOTIFY inputChanged)
    Q_PROPERTY(QString expandedChannelID MEMBER m_expandedChannelID NOTIFY inputChanged) // empty = none
    Q_PROPERTY(QString editingFilterChannelID MEMBER m_editingFilterChannelID NOTIFY inputChanged) // empty = none
    Q_PROPERTY(bool isAddChannelDrawerOpen MEMBER m_isAddChannelDrawerOpen NOTIFY inputChanged)

    // The frame.
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(bool showsUndoPill READ showsUndoPill NOTIFY changed)
    Q_PROPERTY(QString undoSummary READ undoSummary NOTIFY changed)
    Q_PROPERTY(QString undoButtonText READ undoButtonText NOTIFY changed)
    Q_PROPERTY(bool isYtDlpAvailable READ isYtDlpAvailable NOTIFY changed)
    Q_PROPERTY(bool showsMissingToolBanner READ showsMissingToolBanner NOTIFY changed)
    // The channels tab.
    Q_PROPERTY(QString myListScopeText READ myListScopeText NOTIFY changed)
    Q_PROPERTY(QString worldScopeText READ worldScopeText NOTIFY changed)
    Q_PROPERTY(QString listHeaderText READ listHeaderText NOTIFY changed)
    Q_PROPERTY(int profileChannelCount READ profileChannelCount NOTIFY changed)
    Q_PROPERTY(bool showsFilterField READ showsFilterField NOTIFY changed)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY changed)
    Q_PROPERTY(bool isResultEmpty READ isResultEmpty NOTIFY changed)
    Q_PROPERTY(QString fallbackNoticeText READ fallbackNoticeText NOTIFY changed) // empty = no notice
    // The world catalog's matches: worldChannelID, name, flag, isHealthy, isActive.
    Q_PROPERTY(NimbRecordListModel *catalogResults READ catalogResults CONSTANT)
    Q_PROPERTY(bool catalogLeads READ catalogLeads NOTIFY changed)
    Q_PROPERTY(bool catalogIsFallback READ catalogIsFallback NOTIFY changed)
    Q_PROPERTY(QString catalogTitle READ catalogTitle NOTIFY changed)
    // The favourite programmes: the first ten (programID, title, duration) and how many there are.
    Q_PROPERTY(QAbstractListModel *favoritePrograms READ favoritePrograms CONSTANT)
    Q_PROPERTY(int favoriteProgramCount READ favoriteProgramCount NOTIFY changed)
    // The live tab's one-click categories: label (in the language), query.
    Q_PROPERTY(QVariantList liveCategories READ liveCategories NOTIFY changed)
    // The profiles tab: profileID, name, iconName, accentHex, countText, isLocked, isActive.
    Q_PROPERTY(QAbstractListModel *profileRows READ profileRows CONSTANT)
    Q_PROPERTY(bool canDeleteProfiles READ canDeleteProfiles NOTIFY changed)
    Q_PROPERTY(bool canLockPIN READ canLockPIN NOTIFY changed)
    // The ready-made profiles: title (in the language), icon, hex.
    Q_PROPERTY(QVariantList modePacks READ modePacks NOTIFY changed)
    // The phone tab: the QR code as an image address, empty while there is none.
    Q_PROPERTY(QString phoneRemoteQRSource READ phoneRemoteQRSource NOTIFY phoneRemoteQRSourceChanged)

public:
    explicit SidebarUIState(QObject *parent = nullptr);
    void classBegin() override {}
    void componentComplete() override;

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    bool isRecording() const;
    bool showsUndoPill() const;
    QString undoSummary() const;
    QString undoButtonText() const;
    bool isYtDlpAvailable() const;
    bool showsMissingToolBanner() const;
    QString myListScopeText() const;
    QString worldScopeText() const;
    QString listHeaderText() const;
    int profileChannelCount() const;
    bool showsFilterField() const;
    bool hasQuery() const;
    bool isResultEmpty() const;
    QString fallbackNoticeText() const;
    NimbRecordListModel *catalogResults() const { return m_catalogResults; }
    bool catalogLeads() const;
    bool catalogIsFallback() const;
    QString catalogTitle() const;
    QAbstractListModel *favoritePrograms() const { return m_favoritePrograms; }
    int favoriteProgramCount() const;
    static constexpr int listedFavoriteLimit = 10;
    QVariantList liveCategories() const;
    QAbstractListModel *profileRows() const { return m_profileRows; }
    bool canDeleteProfiles() const;
    bool canLockPIN() const { return pinLockEnabled(m_pinDraft); }
    QVariantList modePacks() const;
    QString phoneRemoteQRSource() const { return m_phoneRemoteQRSource; }

    // The add-channel drawer's submission: trims the field; when anything is
    // left, empties the field and adds the text's channels (tuning the first).
    Q_INVOKABLE void submitHybridInput();
    // One row at a time: the row's id, or none when it is the open one.
    Q_INVOKABLE void toggleExpanded(const QString &channelID);
    Q_INVOKABLE void toggleFilterEditor(const QString &channelID);
    // Leaves exactly the install command on the clipboard and confirms by toast.
    Q_INVOKABLE void copyInstallCommand();

    // The live tab: the search field and the category chips add live
    // searches (tuning the first); the address field imports a playlist. Each
    // empties its field before the view model checks the text.
    Q_INVOKABLE void submitLiveInput();
    Q_INVOKABLE void addLiveCategory(const QString &query);
    Q_INVOKABLE void submitM3UURL();

    // The profiles tab. Switching and deleting go through the view model's
    // PIN guards. The lock button of a locked profile removes its lock (the
    // view model asks that lock's PIN first); of an unlocked one it opens or
    // closes that row's PIN line.
    Q_INVOKABLE void switchToProfile(const QString &profileID);
    Q_INVOKABLE void deleteProfile(const QString &profileID);
    Q_INVOKABLE void pressLockButton(const QString &profileID);
    Q_INVOKABLE void lockPINTarget();
    Q_INVOKABLE void createCustomProfile();
    Q_INVOKABLE void createModePack(int index);

    // The phone tab: leaves exactly the remote's address on the clipboard.
    Q_INVOKABLE void copyRemoteLink();

    // Rules, for the tests.
    // A catalog count as the World scope shows it: "" (none), "999", "12K+".
    static QString catalogCountText(int count);
    // "Undo", or with two or more records "Undo (2)".
    static QString undoLabel(int count, NimbLanguage language);
    // The banner shows without yt-dlp on the live tab, and on the channels tab while the drawer is open.
    static bool missingToolBannerShown(const QString &tab, bool isDrawerOpen, bool isYtDlpAvailable);
    // The catalog section's title: fallback wins, then leading or not; with its count.
    static QString catalogSectionTitle(bool isFallback, bool leads, int count, NimbLanguage language);

    static QString installCommand();
    // The lock button of the PIN line: exactly four digits once everything
    // else is dropped ("12a34" yes; three or five digits no).
    static bool pinLockEnabled(const QString &draft);
    // The count line of a profile row: "12 channels" / "12 kanal".
    static QString channelCountText(int count, NimbLanguage language);

    // The provider that serves the QR code to the phone tab ("image://phoneremote/…").
    static QString phoneRemoteImageProviderID();

signals:
    void viewModelChanged();
    void inputChanged();
    void changed();
    void phoneRemoteQRSourceChanged();

private:
    void refreshCatalogResults();
    void refreshFavoritePrograms();
    void refreshProfileRows();
    void refreshPhoneRemoteQR();

    NimbLanguage language() const;

    ViewModelLink m_link;
    NimbRecordListModel *m_catalogResults;
    NimbRecordListModel *m_favoritePrograms;
    NimbRecordListModel *m_profileRows;
    QString m_phoneRemoteQRSource;
    int m_phoneRemoteQRSerial = 0;

    QString m_topicInput;
    QString m_liveInput;
    QString m_m3uURLInput;
    QString m_newProfileName;
    QString m_pinTargetProfileID;
    QString m_pinDraft;
    QString m_expandedChannelID;
    QString m_editingFilterChannelID;
    bool m_isAddChannelDrawerOpen = false;
};
