// The lists the sidebar's channel list is built from: the channel counts of
// the active profile and its category groups, the sidebar's search with the
// folded line-up it searches and the rows of the channel list.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"

#include "TVRecorderService.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "TVWorldController.h"

#include <QCollator>
#include <QTimer>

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
    QStringList groups;
    QSet<QString> seen;
    for (const TVChannel &channel : m_library->activeProfile().channels) {
        const QString group = channel.categoryGroup.trimmed();
        if (group.isEmpty() || seen.contains(group.toLower()))
            continue;
        seen.insert(group.toLower());
        groups.append(group);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(
        groups.begin(), groups.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return groups;
}

SidebarChannelSearchResult NimbTVViewModel::sidebarSearchResult() const
{
    const QHash<QString, WorldIPTVCountry> countries(m_world->worldCountriesByCode().cbegin(), m_world->worldCountriesByCode().cend());
    const QHash<QString, TVChannelHealthStatus> overrides(
        m_world->worldLocalHealthOverrides().cbegin(), m_world->worldLocalHealthOverrides().cend());
    return SidebarChannelSearchEngine::search(m_sidebarChannelSearch, m_library->activeProfile().channels,
        m_selectedCategoryGroup,
        m_world->worldCatalog() ? m_world->worldCatalog()->channels : QList<WorldIPTVChannel>(), countries, overrides,
        m_language, 10);
}

QList<TVChannel> NimbTVViewModel::filteredChannels() const
{
    return sidebarSearchResult().profileChannels;
}

void NimbTVViewModel::dropSidebarSearchIndex()
{
    m_sidebarSearchIndex.reset();
    ++m_sidebarSearchIndexGeneration;
    // Restarted by every change: a burst of edits (a health check's batches)
    // folds once, after it.
    if (m_sidebarSearchIndexPrebuildTimer)
        m_sidebarSearchIndexPrebuildTimer->start();
}

void NimbTVViewModel::prebuildSidebarSearchIndex()
{
    if (m_sidebarSearchIndex)
        return;
    const quint64 generation = m_sidebarSearchIndexGeneration;
    m_sidebarSearchIndexSlot
        .rebuild([generation, profile = m_library->activeProfile().channels,
                     world = m_world->worldCatalog() ? m_world->worldCatalog()->channels : QList<WorldIPTVChannel>(),
                     countries = QHash<QString, WorldIPTVCountry>(
                         m_world->worldCountriesByCode().cbegin(), m_world->worldCountriesByCode().cend())] {
            return SidebarSearchIndexBuild { generation, SidebarChannelSearchIndex(profile, world, countries) };
        })
        .then(this, [this, generation] {
            // Whatever was typed while it folded is searched again, in full.
            if (generation == m_sidebarSearchIndexGeneration && !m_sidebarSearchIndex
                && !m_sidebarChannelSearch.trimmed().isEmpty())
                refreshShownSidebarSearch();
        });
}

bool NimbTVViewModel::isSidebarSearchIndexReady() const
{
    if (m_sidebarSearchIndex)
        return true;
    const std::shared_ptr<const SidebarSearchIndexBuild> ready = m_sidebarSearchIndexSlot.current();
    return ready && ready->generation == m_sidebarSearchIndexGeneration;
}

void NimbTVViewModel::refreshShownSidebarSearch()
{
    // A group that the active profile no longer holds narrows nothing.
    std::optional<QString> group = m_selectedCategoryGroup;
    if (group && !availableCategoryGroups().contains(group->trimmed(), Qt::CaseInsensitive))
        group.reset();
    const QHash<QString, TVChannelHealthStatus> overrides(
        m_world->worldLocalHealthOverrides().cbegin(), m_world->worldLocalHealthOverrides().cend());
    SidebarChannelSearchResult result;
    if (m_sidebarChannelSearch.trimmed().isEmpty()) {
        const QHash<QString, WorldIPTVCountry> countries(m_world->worldCountriesByCode().cbegin(), m_world->worldCountriesByCode().cend());
        result = SidebarChannelSearchEngine::search(m_sidebarChannelSearch, m_library->activeProfile().channels, group,
            m_world->worldCatalog() ? m_world->worldCatalog()->channels : QList<WorldIPTVChannel>(), countries,
            overrides, m_language, 10);
    } else {
        // Typing searches the folded channels; a worker folds them once per
        // line-up, ahead of time. A keystroke never waits for the fold (seconds
        // for a big profile and the catalog): until it lands, the names alone
        // answer, and the fold starts now if it was still waiting for quiet.
        if (!m_sidebarSearchIndex) {
            const std::shared_ptr<const SidebarSearchIndexBuild> ready = m_sidebarSearchIndexSlot.current();
            if (ready && ready->generation == m_sidebarSearchIndexGeneration)
                m_sidebarSearchIndex = std::shared_ptr<const SidebarChannelSearchIndex>(ready, &ready->index);
            else if (m_sidebarSearchIndexPrebuildTimer->isActive() || !m_sidebarSearchIndexSlot.isBuilding()) {
                m_sidebarSearchIndexPrebuildTimer->stop();
                prebuildSidebarSearchIndex();
            }
        }
        result = m_sidebarSearchIndex ? SidebarChannelSearchEngine::search(
                     m_sidebarChannelSearch, *m_sidebarSearchIndex, group, overrides, m_language, 10)
                                      : SidebarChannelSearchEngine::searchNames(
                                          m_sidebarChannelSearch, m_library->activeProfile().channels, group);
    }
    const bool changed = !(result == m_shownSidebarSearch);
    m_shownSidebarSearch = std::move(result);
    refreshChannelRows();
    if (changed)
        emit sidebarSearchShownChanged();
}

void NimbTVViewModel::refreshChannelRows()
{
    TVChannelListModel::Marks marks;
    marks.activeChannelID = activeChannelID();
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
    m_channelsModel->setChannels(m_shownSidebarSearch.profileChannels, marks);
}
