#pragma once
// ScheduleCardUIState: the inputs of the daily rule being composed (hour,
// minute, chosen profile, radio mode) and the profile picker's choices. The
// picker shows the chosen profile, or the active one while nothing was chosen
// or the chosen one was deleted; "Add Rule" hands the inputs to the view model
// and keeps them, so the same rule can be added again. Nothing here is saved.
//
// Threading: GUI thread (created by the card or a test).

#include "NimbRecordListModel.h"
#include "TVLibraryCardListModels.h"
#include "ViewModelLink.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NimbTVViewModel;

class ScheduleCardUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    // Kept within 0...23 and 0...59.
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY inputChanged)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY inputChanged)
    // Empty: none chosen (the active profile).
    Q_PROPERTY(QString selectedProfileID READ selectedProfileIDText WRITE setSelectedProfileIDText NOTIFY inputChanged)
    Q_PROPERTY(bool enableRadio READ enableRadio WRITE setEnableRadio NOTIFY inputChanged)

    // The pickers: "00" ... "23", the quarter hours, and the minute's place among them (-1: not a quarter).
    Q_PROPERTY(QStringList hourChoices READ hourChoices CONSTANT)
    Q_PROPERTY(QStringList minuteChoices READ minuteChoices CONSTANT)
    Q_PROPERTY(int minuteChoiceIndex READ minuteChoiceIndex NOTIFY inputChanged)
    // One row per profile (profileID, name) and the place of the one the picker shows (-1: none).
    Q_PROPERTY(QAbstractListModel *profileChoices READ profileChoices CONSTANT)
    Q_PROPERTY(int profileChoiceIndex READ profileChoiceIndex NOTIFY changed)
    // The rules (the view model's scheduleRulesModel).
    Q_PROPERTY(TVScheduleRuleListModel *rules READ rules NOTIFY viewModelChanged)

public:
    explicit ScheduleCardUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    int hour() const { return m_hour; }
    void setHour(int hour);
    int minute() const { return m_minute; }
    void setMinute(int minute);
    const std::optional<QUuid> &selectedProfileID() const { return m_selectedProfileID; }
    QString selectedProfileIDText() const;
    void setSelectedProfileIDText(const QString &id);
    bool enableRadio() const { return m_enableRadio; }
    void setEnableRadio(bool on);

    QStringList hourChoices() const;
    QStringList minuteChoices() const;
    int minuteChoiceIndex() const;
    QAbstractListModel *profileChoices() const { return m_profileChoices; }
    int profileChoiceIndex() const;
    TVScheduleRuleListModel *rules() const;

    // The profile a new rule targets: the chosen one while it exists, else the active one.
    QUuid targetProfileID() const;

    Q_INVOKABLE void chooseProfileAt(int index);
    Q_INVOKABLE void chooseMinuteAt(int index);
    Q_INVOKABLE void addRule();

    // Rules, for the tests.
    static constexpr int minuteStep = 15;
    static QString twoDigits(int value);
    static int clampedHour(int hour);
    static int clampedMinute(int minute);
    static QUuid pickedProfile(const std::optional<QUuid> &chosen, const QUuid &active, const QList<QUuid> &profiles);

signals:
    void viewModelChanged();
    void inputChanged();
    void changed();

private:
    void refreshProfileChoices();

    ViewModelLink m_link;
    NimbRecordListModel *m_profileChoices;
    int m_hour = 9;
    int m_minute = 0;
    std::optional<QUuid> m_selectedProfileID;
    bool m_enableRadio = false;
};
