#pragma once
// SidebarCardsUIState: what the IPTV groups and health card and the auto-zap,
// second-screen and gamepad card read of the view model, in the form they
// show: whether the card and its two rows show, which group chip is
// highlighted, the clean button's text, the auto-zap pills and badge, the
// second-screen button and the gamepad status line. The cards hold nothing;
// their actions are view-model operations.
//
// Threading: GUI thread (created by the cards or a test).

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "TVScheduleRules.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NimbTVViewModel;

class SidebarCardsUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)

    // The groups and health card: absent without groups and IPTV channels.
    Q_PROPERTY(bool showsHealthCard READ showsHealthCard NOTIFY changed)
    // "All" and one chip per group of the active profile: title, group (empty
    // for "All"), isSelected. "All" is selected while no group (or one the
    // profile no longer has) is selected; else the chip whose text equals the
    // selection, letter for letter.
    Q_PROPERTY(QAbstractListModel *groupChips READ groupChips CONSTANT)
    Q_PROPERTY(bool showsGroupChips READ showsGroupChips NOTIFY changed)
    Q_PROPERTY(bool showsHealthRow READ showsHealthRow NOTIFY changed)
    Q_PROPERTY(bool isCheckingHealth READ isCheckingHealth NOTIFY changed)
    Q_PROPERTY(QString cleanButtonText READ cleanButtonText NOTIFY changed) // empty: no clean button

    // The auto-zap, second-screen and gamepad card.
    Q_PROPERTY(QAbstractListModel *autoZapPills READ autoZapPills CONSTANT) // preset (raw), label, isSelected
    Q_PROPERTY(QString autoZapBadgeText READ autoZapBadgeText NOTIFY changed) // empty: no badge
    Q_PROPERTY(bool canToggleSecondScreen READ canToggleSecondScreen NOTIFY changed)
    Q_PROPERTY(QString secondScreenButtonText READ secondScreenButtonText NOTIFY changed)
    Q_PROPERTY(QString secondScreenSymbol READ secondScreenSymbol NOTIFY changed)
    Q_PROPERTY(bool isGamepadConnected READ isGamepadConnected NOTIFY changed)
    Q_PROPERTY(QString gamepadStatusText READ gamepadStatusText NOTIFY changed)

public:
    explicit SidebarCardsUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    bool showsHealthCard() const;
    QAbstractListModel *groupChips() const { return m_groupChips; }
    bool showsGroupChips() const { return m_groupChips->count() > 1; }
    bool showsHealthRow() const;
    bool isCheckingHealth() const;
    QString cleanButtonText() const;
    QAbstractListModel *autoZapPills() const { return m_autoZapPills; }
    QString autoZapBadgeText() const;
    bool canToggleSecondScreen() const;
    QString secondScreenButtonText() const;
    QString secondScreenSymbol() const;
    bool isGamepadConnected() const;
    QString gamepadStatusText() const;

    // A chip's tap: the group, or none for "All" (an empty text).
    Q_INVOKABLE void selectGroup(const QString &group);
    Q_INVOKABLE void setAutoZap(int presetRaw);
    Q_INVOKABLE void toggleSecondScreen();
    // Shows the output picker and sends the primary slot's sound there, or back.
    Q_INVOKABLE void toggleAudioOutputPicker();

    // Rules, for the tests.
    static bool healthCardShown(int groupCount, int iptvChannelCount);
    // The chip to highlight: none means "All"; a selection the profile no
    // longer has (compared as the view model narrows: trimmed, any case) counts as none.
    static std::optional<QString> highlightedChip(const std::optional<QString> &selected, const QStringList &groups);
    // "Clean (2)"; empty when nothing is dead.
    static QString cleanLabel(int deadCount, NimbLanguage language);
    static QString autoZapPillLabel(AutoZapPreset preset, NimbLanguage language);
    static QString secondScreenLabel(bool isActive, NimbLanguage language);
    static QString gamepadStatus(const std::optional<QString> &gamepadName, NimbLanguage language);

signals:
    void viewModelChanged();
    void changed();

private:
    void refreshPills();
    void refreshChips();
    NimbLanguage language() const;

    ViewModelLink m_link;
    NimbRecordListModel *m_groupChips;
    NimbRecordListModel *m_autoZapPills;
};
