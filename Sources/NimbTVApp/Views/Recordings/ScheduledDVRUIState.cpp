/*
 * Holds the inputs for one daily recording and feeds the pickers and the list of scheduled
 * recordings. Library signals rebuild the row lists through refreshChannels() and refreshRules(),
 * while the choose methods turn a picker row into a stored value and emit inputChanged. The
 * channel actually used is worked out on demand from the stored pick and the current channel rows,
 * so schedule() and the picker's index agree. A view model has to be linked before the lists have
 * rows or schedule() has an effect.
 */
#include "ScheduledDVRUIState.h"

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"

ScheduledDVRUIState::ScheduledDVRUIState(QObject *parent)
    : QObject(parent),
      m_channelChoices(new NimbRecordListModel({"channelID", "title"}, this)),
      m_rules(new NimbRecordListModel({"ruleID", "timeText", "title", "isEnabled"}, this))
{
    // The picked channel is an input, but channelChoiceIndex notifies through changed; without
    // this forwarding the channel picker would not follow a new pick.
    connect(this, &ScheduledDVRUIState::inputChanged, this, &ScheduledDVRUIState::changed);
}

void ScheduledDVRUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void ScheduledDVRUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        // Either signal can change which channels activeProfile() yields, so both rebuild the
        // channel rows.
        for (auto signal : { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &ScheduledDVRUIState::refreshChannels));
        m_link.keep(connect(viewModel->library(), &TVLibraryController::scheduledRecordingsChanged, this,
            &ScheduledDVRUIState::refreshRules));
    }
    // Both lists are refilled before viewModelChanged goes out, so its handlers already find the
    // new rows. With a null view model the same calls empty them.
    refreshChannels();
    refreshRules();
    emit viewModelChanged();
}

const QList<int> &ScheduledDVRUIState::minuteValues()
{
    static const QList<int> values{0, 15, 30, 45};
    return values;
}

const QList<int> &ScheduledDVRUIState::lengthValues()
{
    static const QList<int> values{30, 60, 90, 120};
    return values;
}

QString ScheduledDVRUIState::channelRowText(const QString &formattedNumber, const QString &name)
{
    return QStringLiteral("CH ") + formattedNumber + QStringLiteral(" · ") + name;
}

QString ScheduledDVRUIState::ruleTitle(const QString &channelName, qint64 durationMinutes)
{
    return channelName + QStringLiteral(" (") + QString::number(durationMinutes) + QStringLiteral("m)");
}

QVariantMap ScheduledDVRUIState::ruleRow(const ScheduledDVRRule &rule)
{
    return {{QStringLiteral("ruleID"), rule.id},
            {QStringLiteral("timeText"), rule.formattedTime()},
            {QStringLiteral("title"), ruleTitle(rule.channelName, rule.durationMinutes)},
            {QStringLiteral("isEnabled"), rule.isEnabled}};
}

QUuid ScheduledDVRUIState::pickedChannel(const std::optional<QUuid> &picked, const QList<QUuid> &profileChannels)
{
    // A pick the profile lacks is passed over, not erased: with B picked and channels A and C the
    // answer is A, and B counts again once a profile has it.
    if (picked && profileChannels.contains(*picked))
        return *picked;
    return profileChannels.isEmpty() ? QUuid() : profileChannels.first();
}

QString ScheduledDVRUIState::selectedChannelIDText() const
{
    // This is the raw pick, which can differ from targetChannelID() when the active profile lacks
    // that channel.
    return m_selectedChannelID ? m_selectedChannelID->toString(QUuid::WithoutBraces) : QString();
}

QStringList ScheduledDVRUIState::hourChoices() const
{
    QStringList out;
    for (int h = 0; h < 24; ++h)
        out << QString::asprintf("%02d", h);
    return out;
}

QStringList ScheduledDVRUIState::minuteChoices() const
{
    QStringList out;
    for (int m : minuteValues())
        out << QString::asprintf("%02d", m);
    return out;
}

QStringList ScheduledDVRUIState::lengthChoices() const
{
    QStringList out;
    for (int length : lengthValues())
        out << QString::asprintf("%dm", length);
    return out;
}

QUuid ScheduledDVRUIState::targetChannelID() const
{
    // The IDs come from the picker's rows, not from the library, so the target is one of the rows
    // on show.
    QList<QUuid> ids;
    for (const QVariantMap &row : m_channelChoices->records())
        ids << row.value(QStringLiteral("channelID")).toUuid();
    return pickedChannel(m_selectedChannelID, ids);
}

int ScheduledDVRUIState::channelChoiceIndex() const
{
    const QUuid target = targetChannelID();
    const QList<QVariantMap> &rows = m_channelChoices->records();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).value(QStringLiteral("channelID")).toUuid() == target)
            return i;
    // Reached only with no rows, since otherwise the target was taken from these same rows.
    return -1;
}

void ScheduledDVRUIState::refreshChannels()
{
    QList<QVariantMap> rows;
    if (const NimbTVViewModel *vm = viewModel())
        for (const TVChannel &channel : vm->library()->activeProfile().channels)
            rows.append({{QStringLiteral("channelID"), channel.id},
                         {QStringLiteral("title"), channelRowText(channel.formattedNumber(), channel.name)}});
    m_channelChoices->setRecords(rows);
    // Must follow setRecords(), because hasChannels and channelChoiceIndex are computed from the
    // rows.
    emit changed();
}

void ScheduledDVRUIState::refreshRules()
{
    QList<QVariantMap> rows;
    if (const NimbTVViewModel *vm = viewModel())
        for (const ScheduledDVRRule &rule : vm->library()->scheduledRecordings())
            rows.append(ruleRow(rule));
    m_rules->setRecords(rows);
}

void ScheduledDVRUIState::chooseHourAt(int index)
{
    // The hour picker has one row per hour from 0, so the index is the hour itself.
    if (index < 0 || index > 23 || index == m_hour)
        return;
    m_hour = index;
    emit inputChanged();
}

void ScheduledDVRUIState::chooseMinuteAt(int index)
{
    // The range tests come first because at() needs a valid index. Index 2 gives minute 30;
    // choosing the current minute again emits nothing.
    if (index < 0 || index >= minuteValues().size() || minuteValues().at(index) == m_minute)
        return;
    m_minute = minuteValues().at(index);
    emit inputChanged();
}

void ScheduledDVRUIState::chooseLengthAt(int index)
{
    if (index < 0 || index >= lengthValues().size() || lengthValues().at(index) == m_durationMinutes)
        return;
    m_durationMinutes = lengthValues().at(index);
    emit inputChanged();
}

void ScheduledDVRUIState::chooseChannelAt(int index)
{
    const QList<QVariantMap> &rows = m_channelChoices->records();
    if (index < 0 || index >= rows.size())
        return;
    const QUuid id = rows.at(index).value(QStringLiteral("channelID")).toUuid();
    // An empty pick never equals an ID, so choosing the first row, already shown as the fallback,
    // still stores it as a real pick.
    if (m_selectedChannelID == id)
        return;
    m_selectedChannelID = id;
    emit inputChanged();
}

void ScheduledDVRUIState::schedule()
{
    const QUuid channel = targetChannelID();
    // A null channel means the active profile offers none, and then nothing is added.
    if (NimbTVViewModel *vm = viewModel(); vm && !channel.isNull())
        vm->library()->addScheduledDVR(m_hour, m_minute, m_durationMinutes, channel);
}
