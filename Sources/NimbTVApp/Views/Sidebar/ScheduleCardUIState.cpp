/*
 * Holds the inputs for one schedule rule (hour, minute, profile and radio switch) and passes them
 * to the library on addRule(). Setters store a value only when it differs and then emit
 * inputChanged, which is forwarded to changed. The profile in effect is resolved when asked for,
 * from the explicit pick or else the active profile, so it follows profile switches until one is
 * picked.
 */
#include "ScheduleCardUIState.h"

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"

#include <algorithm>

ScheduleCardUIState::ScheduleCardUIState(QObject *parent)
    : QObject(parent), m_profileChoices(new NimbRecordListModel({"profileID", "name"}, this))
{
    // Lets properties that notify through changed follow the inputs as well as the library.
    connect(this, &ScheduleCardUIState::inputChanged, this, &ScheduleCardUIState::changed);
}

void ScheduleCardUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void ScheduleCardUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        m_link.keep(connect(viewModel->library(), &TVLibraryController::profilesChanged, this,
            &ScheduleCardUIState::refreshProfileChoices));
        // The rows do not depend on which profile is active, so a switch only needs changed, not a
        // rebuild; the profile in effect may still move.
        m_link.keep(connect(
            viewModel->library(), &TVLibraryController::activeProfileIDChanged, this, &ScheduleCardUIState::changed));
    }
    refreshProfileChoices();
    emit viewModelChanged();
}

void ScheduleCardUIState::refreshProfileChoices()
{
    QList<QVariantMap> rows;
    if (NimbTVViewModel *vm = viewModel())
        for (const TVProfile &profile : vm->library()->profiles())
            rows.append({{QStringLiteral("profileID"), profile.id}, {QStringLiteral("name"), profile.name}});
    m_profileChoices->setRecords(rows);
    emit changed();
}

QString ScheduleCardUIState::twoDigits(int value)
{
    // Pads with zeros to a width of two in base 10: 7 becomes "07" and 15 stays "15".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

int ScheduleCardUIState::clampedHour(int hour)
{
    return std::clamp(hour, 0, 23);
}

int ScheduleCardUIState::clampedMinute(int minute)
{
    return std::clamp(minute, 0, 59);
}

QUuid ScheduleCardUIState::pickedProfile(const std::optional<QUuid> &chosen, const QUuid &active,
                                         const QList<QUuid> &profiles)
{
    // With B chosen and profiles A and B the answer is B; once B is gone it is the active profile,
    // though the choice itself stays stored.
    return chosen && profiles.contains(*chosen) ? *chosen : active;
}

void ScheduleCardUIState::setHour(int hour)
{
    // Clamped before the comparison, so 27 becomes 23 and emits nothing if the hour is 23 already.
    hour = clampedHour(hour);
    if (hour == m_hour)
        return;
    m_hour = hour;
    emit inputChanged();
}

void ScheduleCardUIState::setMinute(int minute)
{
    minute = clampedMinute(minute);
    if (minute == m_minute)
        return;
    m_minute = minute;
    emit inputChanged();
}

QString ScheduleCardUIState::selectedProfileIDText() const
{
    return m_selectedProfileID ? m_selectedProfileID->toString(QUuid::WithoutBraces) : QString();
}

void ScheduleCardUIState::setSelectedProfileIDText(const QString &id)
{
    // Text that does not parse as a UUID gives a null one, so empty or malformed text clears the
    // pick and the active profile applies again.
    const QUuid uuid(id);
    const std::optional<QUuid> next = uuid.isNull() ? std::nullopt : std::optional<QUuid>(uuid);
    if (next == m_selectedProfileID)
        return;
    m_selectedProfileID = next;
    emit inputChanged();
}

void ScheduleCardUIState::setEnableRadio(bool on)
{
    if (on == m_enableRadio)
        return;
    m_enableRadio = on;
    emit inputChanged();
}

QStringList ScheduleCardUIState::hourChoices() const
{
    QStringList out;
    for (int h = 0; h < 24; ++h)
        out << twoDigits(h);
    return out;
}

QStringList ScheduleCardUIState::minuteChoices() const
{
    QStringList out;
    for (int m = 0; m < 60; m += minuteStep)
        out << twoDigits(m);
    return out;
}

int ScheduleCardUIState::minuteChoiceIndex() const
{
    // setMinute() accepts any minute from 0 to 59, so the value may fall between the offered
    // steps; -1 then means no row matches.
    return m_minute % minuteStep == 0 ? m_minute / minuteStep : -1;
}

void ScheduleCardUIState::chooseMinuteAt(int index)
{
    // The same bound as in minuteChoices(), so exactly the offered rows are accepted.
    if (index >= 0 && index * minuteStep < 60)
        setMinute(index * minuteStep);
}

QUuid ScheduleCardUIState::targetProfileID() const
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return {};
    QList<QUuid> ids;
    for (const TVProfile &profile : vm->library()->profiles())
        ids << profile.id;
    return pickedProfile(m_selectedProfileID, vm->library()->activeProfileID(), ids);
}

int ScheduleCardUIState::profileChoiceIndex() const
{
    const QUuid target = targetProfileID();
    const QList<QVariantMap> &rows = m_profileChoices->records();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).value(QStringLiteral("profileID")).toUuid() == target)
            return i;
    // Without a view model there are no rows, so the answer is -1.
    return -1;
}

void ScheduleCardUIState::chooseProfileAt(int index)
{
    const QList<QVariantMap> &rows = m_profileChoices->records();
    if (index < 0 || index >= rows.size())
        return;
    // Goes through the text setter so that the unchanged check and the signal stay in one place;
    // QUuid reads back the braces toString() adds.
    setSelectedProfileIDText(rows.at(index).value(QStringLiteral("profileID")).toUuid().toString());
}

TVScheduleRuleListModel *ScheduleCardUIState::rules() const
{
    return viewModel() ? viewModel()->library()->scheduleRulesModel() : nullptr;
}

void ScheduleCardUIState::addRule()
{
    // Passes the resolved profile, not the stored pick, so a rule is not added for a picked
    // profile that has since been removed. The inputs stay as they are afterwards.
    if (NimbTVViewModel *vm = viewModel())
        vm->library()->addScheduleRule(m_hour, m_minute, targetProfileID(), m_enableRadio);
}
