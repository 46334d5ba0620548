// The sidebar's channel search over the active profile and the world catalog:
// the text, the result the sidebar shows, and the folded line-up typing
// searches, which a worker builds once the line-up has been quiet.

#include "TVLibraryController.h"

#include <QTimer>

#include <algorithm>

void TVLibraryController::setSidebarChannelSearch(const QString &value)
{
    if (m_sidebarChannelSearch == value)
        return;
    m_sidebarChannelSearch = value;
    emit sidebarChannelSearchChanged();
}

QList<WorldIPTVChannel> TVLibraryController::worldSearchChannels() const
{
    return m_in.worldChannels ? m_in.worldChannels() : QList<WorldIPTVChannel>();
}

QHash<QString, WorldIPTVCountry> TVLibraryController::worldSearchCountries() const
{
    const TVWorldCountryMap countries = m_in.worldCountries ? m_in.worldCountries() : TVWorldCountryMap();
    return QHash<QString, WorldIPTVCountry>(countries.cbegin(), countries.cend());
}

QHash<QString, TVChannelHealthStatus> TVLibraryController::worldSearchHealthOverrides() const
{
    const TVWorldHealthOverrideMap overrides
        = m_in.worldHealthOverrides ? m_in.worldHealthOverrides() : TVWorldHealthOverrideMap();
    return QHash<QString, TVChannelHealthStatus>(overrides.cbegin(), overrides.cend());
}

std::optional<QString> TVLibraryController::sidebarCategoryGroup() const
{
    return m_in.sidebarCategoryGroup ? m_in.sidebarCategoryGroup() : std::nullopt;
}

QStringList TVLibraryController::availableCategoryGroups() const
{
    return m_activeProfileFacts.categoryGroups;
}

SidebarChannelSearchResult TVLibraryController::sidebarSearchResult() const
{
    return SidebarChannelSearchEngine::search(m_sidebarChannelSearch, activeProfile().channels, sidebarCategoryGroup(),
        worldSearchChannels(), worldSearchCountries(), worldSearchHealthOverrides(), m_language, 10);
}

QList<TVChannel> TVLibraryController::filteredChannels() const
{
    return sidebarSearchResult().profileChannels;
}

void TVLibraryController::refoldSidebarLineUp()
{
    dropSidebarSearchIndex();
    refreshSidebarSearch();
}

void TVLibraryController::dropSidebarSearchIndex()
{
    m_sidebarSearchIndex.reset();
    ++m_sidebarSearchIndexGeneration;
    // Restarted by every change: a burst of edits (a health check's batches)
    // folds once, after it.
    m_sidebarSearchIndexPrebuildTimer->start();
}

void TVLibraryController::prebuildSidebarSearchIndex()
{
    if (m_sidebarSearchIndex)
        return;
    const quint64 generation = m_sidebarSearchIndexGeneration;
    m_sidebarSearchIndexSlot
        .rebuild([generation, profile = activeProfile().channels, world = worldSearchChannels(),
                     countries = worldSearchCountries()] {
            return SidebarSearchIndexBuild { generation, SidebarChannelSearchIndex(profile, world, countries) };
        })
        .then(this, [this, generation] {
            // Whatever was typed while it folded is searched again, in full.
            if (generation == m_sidebarSearchIndexGeneration && !m_sidebarSearchIndex
                && !m_sidebarChannelSearch.trimmed().isEmpty())
                refreshSidebarSearch();
        });
}

bool TVLibraryController::isSidebarSearchIndexReady() const
{
    if (m_sidebarSearchIndex)
        return true;
    const std::shared_ptr<const SidebarSearchIndexBuild> ready = m_sidebarSearchIndexSlot.current();
    return ready && ready->generation == m_sidebarSearchIndexGeneration;
}

void TVLibraryController::refreshSidebarSearch()
{
    // A group that the active profile no longer holds narrows nothing.
    std::optional<QString> group = sidebarCategoryGroup();
    if (group && !availableCategoryGroups().contains(group->trimmed(), Qt::CaseInsensitive))
        group.reset();
    const QHash<QString, TVChannelHealthStatus> overrides = worldSearchHealthOverrides();
    SidebarChannelSearchResult result;
    if (m_sidebarChannelSearch.trimmed().isEmpty()) {
        result = SidebarChannelSearchEngine::search(m_sidebarChannelSearch, activeProfile().channels, group,
            worldSearchChannels(), worldSearchCountries(), overrides, m_language, 10);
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
                                          m_sidebarChannelSearch, activeProfile().channels, group);
    }
    if (result == m_shownSidebarSearch)
        return;
    m_shownSidebarSearch = std::move(result);
    emit sidebarSearchShownChanged();
}
