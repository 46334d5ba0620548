// The lists the sidebar's channel list is built from: the channel counts of
// the active profile and its category groups, and the rows of the channel list
// (the profile channels of the library's sidebar search, with their marks).

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"

#include "TVRecorderService.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"

#include <algorithm>

namespace {

bool isIPTV(const TVChannel &channel)
{
    return channel.sourceKind == TVChannelSourceKind::iptvStream;
}

} // namespace

int NimbTVViewModel::iptvChannelCount() const
{
    const QList<TVChannel> list = m_library->activeProfile().channels;
    return int(std::count_if(list.cbegin(), list.cend(), isIPTV));
}

int NimbTVViewModel::deadIPTVChannelCount() const
{
    const QList<TVChannel> list = m_library->activeProfile().channels;
    return int(std::count_if(list.cbegin(), list.cend(),
        [](const TVChannel &c) { return isIPTV(c) && c.healthStatus == TVChannelHealthStatus::dead; }));
}

QStringList NimbTVViewModel::availableCategoryGroups() const
{
    return m_library->availableCategoryGroups();
}

void NimbTVViewModel::refreshChannelRows()
{
    TVChannelListModel::Marks marks;
    marks.activeChannelID = m_library->stageChannel().activeChannelID;
    marks.isMultiview = m_multiview->multiviewLayout() != MultiviewLayout::single;
    marks.focusedSlotIndex = m_multiview->focusedSlotIndex();
    if (marks.isMultiview) {
        const QList<TVSlotPlayer *> players = m_multiview->visibleMultiviewSlots();
        for (int i = 0; i < players.size(); ++i)
            if (players.at(i) && players.at(i)->channelID() && !marks.slotNumbers.contains(*players.at(i)->channelID()))
                marks.slotNumbers.insert(*players.at(i)->channelID(), i + 1);
    }
    if (m_recorder && m_recorder->isRecording())
        marks.recordingChannelKey = m_recorder->recordingChannelKey().value_or(QString());
    marks.latenciesMs = m_services->iptvLatenciesMs();
    m_channelsModel->setChannels(m_library->shownSidebarSearch().profileChannels, marks);
}
