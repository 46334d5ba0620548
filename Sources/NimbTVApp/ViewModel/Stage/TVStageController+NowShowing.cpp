// What the stage shows, as the views read it: worked out from the stage's
// world channel, the slot's programme and the library's active profile, and
// announced property by property when a value changed.

#include "TVStageController.h"
#include "TVStageRules.h"

void TVStageController::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    refreshNowShowing();
}

namespace {

// The guide's schedule of the world channel, else the profile channel.
std::optional<XMLTVChannelSchedule> guideScheduleOf(const TVStageInputs &in,
    const std::optional<WorldIPTVChannel> &world, const std::optional<TVChannel> &channel)
{
    if (!in.guideSchedule)
        return std::nullopt;
    if (world)
        return in.guideSchedule(world->id, world->name);
    if (channel)
        return in.guideSchedule(channel->epgChannelID, channel->name);
    return std::nullopt;
}

} // namespace

std::optional<XMLTVChannelSchedule> TVStageController::xmltvScheduleForActiveBroadcast() const
{
    return guideScheduleOf(m_in, m_activeWorldChannel, activeChannel());
}

void TVStageController::refreshNowShowing()
{
    TVStageNowShowing next;
    next.channelIndex = activeChannelIndex();
    if (next.channelIndex)
        next.channel = m_in.activeProfile().channels.at(*next.channelIndex);
    next.program = m_primarySlot->program();
    if (!next.program && next.channel)
        next.program = next.channel->currentProgram();
    next.broadcastDisplayName = TVStageRules::broadcastDisplayName(m_activeWorldChannel, next.channel, next.program);
    next.liveBroadcastTitle = TVStageRules::liveBroadcastTitle(next.broadcastDisplayName,
        guideScheduleOf(m_in, m_activeWorldChannel, next.channel), m_activeWorldChannel, next.program);
    next.isProgramFavorite = next.program && m_in.isFavoriteProgram && m_in.isFavoriteProgram(next.program->id);
    next.isWorldChannelPinned
        = m_activeWorldChannel && m_in.worldChannelPinned && m_in.worldChannelPinned(*m_activeWorldChannel);

    // Every value is in place before the first announcement.
    const TVStageNowShowing before = std::exchange(m_nowShowing, std::move(next));
    const TVStageNowShowing &after = m_nowShowing;
    const auto name = [](const TVStageNowShowing &n) { return n.channel ? n.channel->name : QString(); };
    const auto number = [](const TVStageNowShowing &n) { return n.channel ? n.channel->formattedNumber() : QString(); };
    const auto title = [](const TVStageNowShowing &n) { return n.program ? n.program->title : QString(); };
    const auto creator = [](const TVStageNowShowing &n) { return n.program ? n.program->creator : QString(); };
    // Which property each part of the record feeds.
    const std::pair<bool, void (TVStageController::*)()> changes[] = {
        {before.channelIndex != after.channelIndex, &TVStageController::activeChannelIndexChanged},
        {before.channel != after.channel, &TVStageController::activeChannelChanged},
        {before.program != after.program, &TVStageController::activeProgramChanged},
        {name(before) != name(after), &TVStageController::activeChannelNameChanged},
        {number(before) != number(after), &TVStageController::activeChannelNumberTextChanged},
        {title(before) != title(after), &TVStageController::activeProgramTitleChanged},
        {creator(before) != creator(after), &TVStageController::activeProgramCreatorChanged},
        {before.broadcastDisplayName != after.broadcastDisplayName,
            &TVStageController::currentBroadcastDisplayNameChanged},
        {before.liveBroadcastTitle != after.liveBroadcastTitle, &TVStageController::liveBroadcastTitleChanged},
        {before.isProgramFavorite != after.isProgramFavorite, &TVStageController::isActiveProgramFavoriteChanged},
        {before.isWorldChannelPinned != after.isWorldChannelPinned,
            &TVStageController::isActiveWorldChannelPinnedChanged},
    };
    for (const auto &[changed, signal] : changes) {
        if (changed)
            emit(this->*signal)();
    }
}

QVariant TVStageController::activeChannelQml() const
{
    return m_nowShowing.channel ? QVariant(m_nowShowing.channel->toJson().toVariantMap()) : QVariant();
}

QVariant TVStageController::activeProgramQml() const
{
    return m_nowShowing.program ? QVariant(m_nowShowing.program->toJson().toVariantMap()) : QVariant();
}

QString TVStageController::activeChannelName() const
{
    return m_nowShowing.channel ? m_nowShowing.channel->name : QString();
}

QString TVStageController::activeChannelNumberText() const
{
    return m_nowShowing.channel ? m_nowShowing.channel->formattedNumber() : QString();
}

QString TVStageController::activeProgramTitle() const
{
    return m_nowShowing.program ? m_nowShowing.program->title : QString();
}

QString TVStageController::activeProgramCreator() const
{
    return m_nowShowing.program ? m_nowShowing.program->creator : QString();
}
