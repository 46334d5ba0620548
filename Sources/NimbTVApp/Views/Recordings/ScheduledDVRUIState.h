#pragma once
// ScheduledDVRUIState: the daily recording being composed on the scheduled
// recordings card (start hour and minute, length, picked channel; a fresh card
// proposes 20:00 for 60 minutes), the pickers' choices and the scheduled
// recordings as the card lists them. The channel picker shows the picked
// channel while the active profile still has it, else the profile's first
// channel; with no channel at all nothing can be scheduled. "Schedule" hands
// the inputs to the view model and keeps them, so the same recording can be
// scheduled again. Nothing here is saved.
//
// Threading: GUI thread (created by the card or a test).

#include "NimbRecordListModel.h"
#include "ViewModelLink.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NimbTVViewModel;
struct ScheduledDVRRule;

class ScheduledDVRUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(int hour READ hour NOTIFY inputChanged)
    Q_PROPERTY(int minute READ minute NOTIFY inputChanged)
    Q_PROPERTY(int durationMinutes READ durationMinutes NOTIFY inputChanged)
    // Empty: none picked.
    Q_PROPERTY(QString selectedChannelID READ selectedChannelIDText NOTIFY inputChanged)

    // The pickers' rows ("00" ... "23"; "00", "15", "30", "45"; "30m" ... "120m")
    // and the place of the current value among them (-1: not offered).
    Q_PROPERTY(QStringList hourChoices READ hourChoices CONSTANT)
    Q_PROPERTY(QStringList minuteChoices READ minuteChoices CONSTANT)
    Q_PROPERTY(QStringList lengthChoices READ lengthChoices CONSTANT)
    Q_PROPERTY(int minuteChoiceIndex READ minuteChoiceIndex NOTIFY inputChanged)
    Q_PROPERTY(int lengthChoiceIndex READ lengthChoiceIndex NOTIFY inputChanged)
    // One row per channel of the active profile (channelID, title "CH 07 · News 24").
    Q_PROPERTY(QAbstractListModel *channelChoices READ channelChoices CONSTANT)
    Q_PROPERTY(int channelChoiceIndex READ channelChoiceIndex NOTIFY changed)
    Q_PROPERTY(bool hasChannels READ hasChannels NOTIFY changed)
    // The scheduled recordings of every profile: ruleID, timeText, title ("News 24 (90m)"), isEnabled.
    Q_PROPERTY(NimbRecordListModel *rules READ rules CONSTANT)

public:
    explicit ScheduledDVRUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int durationMinutes() const { return m_durationMinutes; }
    QString selectedChannelIDText() const;

    QStringList hourChoices() const;
    QStringList minuteChoices() const;
    QStringList lengthChoices() const;
    int minuteChoiceIndex() const { return int(minuteValues().indexOf(m_minute)); }
    int lengthChoiceIndex() const { return int(lengthValues().indexOf(m_durationMinutes)); }
    QAbstractListModel *channelChoices() const { return m_channelChoices; }
    int channelChoiceIndex() const;
    bool hasChannels() const { return m_channelChoices->count() > 0; }
    NimbRecordListModel *rules() const { return m_rules; }

    // The channel a new recording is for; null when the profile has none.
    QUuid targetChannelID() const;

    // Each picks the row at that place; a place out of range does nothing.
    Q_INVOKABLE void chooseHourAt(int index);
    Q_INVOKABLE void chooseMinuteAt(int index);
    Q_INVOKABLE void chooseLengthAt(int index);
    Q_INVOKABLE void chooseChannelAt(int index);
    Q_INVOKABLE void schedule();

    // Rules, for the tests.
    static const QList<int> &minuteValues();
    static const QList<int> &lengthValues();
    static QString channelRowText(const QString &formattedNumber, const QString &name);
    static QString ruleTitle(const QString &channelName, qint64 durationMinutes);
    static QVariantMap ruleRow(const ScheduledDVRRule &rule);
    // The picked channel while the profile has it, else the first; null for none.
    static QUuid pickedChannel(const std::optional<QUuid> &picked, const QList<QUuid> &profileChannels);

signals:
    void viewModelChanged();
    void inputChanged();
    void changed();

private:
    void refreshChannels();
    void refreshRules();

    ViewModelLink m_link;
    NimbRecordListModel *m_channelChoices;
    NimbRecordListModel *m_rules;
    int m_hour = 20;
    int m_minute = 0;
    int m_durationMinutes = 60;
    std::optional<QUuid> m_selectedChannelID;
};
