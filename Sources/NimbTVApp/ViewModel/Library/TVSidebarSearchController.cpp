// The sidebar's channel search over the active profile and the world catalog:
// the text, the result the sidebar shows, and the folded line-up typing
// searches, which a worker builds once the line-up has been quiet.

#include "TVSidebarSearchController.h"

#include "TVLibraryController.h"

#include <QTimer>

#include <algorithm>

TVSidebarSearchController::TVSidebarSearchController(const TVLibraryController &library, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_language(NimbLanguage::current())
{
    // The search follows its text and the library's profiles; the line-up is
    // folded again a quiet moment after the profiles change.
    m_sidebarSearchIndexPrebuildTimer = new QTimer(this);
    m_sidebarSearchIndexPrebuildTimer->setSingleShot(true);
    m_sidebarSearchIndexPrebuildTimer->setInterval(sidebarSearchFoldDelayMs);
    connect(m_sidebarSearchIndexPrebuildTimer, &QTimer::timeout, this,
            &TVSidebarSearchController::prebuildSidebarSearchIndex);
    for (auto signal : {&TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged})
        connect(&m_library, signal, this, &TVSidebarSearchController::refoldSidebarLineUp);
    connect(this, &TVSidebarSearchController::sidebarChannelSearchChanged, this,
            &TVSidebarSearchController::refreshSidebarSearch);
    // The first search, over the line-up the library opened with; a worker
    // folds that line-up after a quiet moment.
    refreshSidebarSearch();
    m_sidebarSearchIndexPrebuildTimer->start();
}

TVSidebarSearchController::~TVSidebarSearchController() = default;

void TVSidebarSearchController::setSidebarChannelSearch(const QString &value)
{
    if (m_sidebarChannelSearch == value)
        return;
    m_sidebarChannelSearch = value;
    emit sidebarChannelSearchChanged();
}

QList<WorldIPTVChannel> TVSidebarSearchController::worldSearchChannels() const
{
    return m_in.worldChannels ? m_in.worldChannels() : QList<WorldIPTVChannel>();
}

QHash<QString, WorldIPTVCountry> TVSidebarSearchController::worldSearchCountries() const
{
    const TVWorldCountryMap countries = m_in.worldCountries ? m_in.worldCountries() : TVWorldCountryMap();
    return QHash<QString, WorldIPTVCountry>(countries.cbegin(), countries.cend());
}

QHash<QString, TVChannelHealthStatus> TVSidebarSearchController::worldSearchHealthOverrides() const
{
    const TVWorldHealthOverrideMap overrides
        = m_in.worldHealthOverrides ? m_in.worldHealthOverrides() : TVWorldHealthOverrideMap();
    return QHash<QString, TVChannelHealthStatus>(overrides.cbegin(), overrides.cend());
}

std::optional<QString> TVSidebarSearchController::sidebarCategoryGroup() const
{
    return m_in.sidebarCategoryGroup ? m_in.sidebarCategoryGroup() : std::nullopt;
}

SidebarChannelSearchResult TVSidebarSearchController::sidebarSearchResult() const
{
    return SidebarChannelSearchEngine::search(m_sidebarChannelSearch, m_library.activeProfile().channels,
        sidebarCategoryGroup(), worldSearchChannels(), worldSearchCountries(), worldSearchHealthOverrides(), m_language,
        10);
}

QList<TVChannel> TVSidebarSearchController::filteredChannels() const
{
    return sidebarSearchResult().profileChannels;
}

void TVSidebarSearchController::refoldSidebarLineUp()
{
    dropSidebarSearchIndex();
    refreshSidebarSearch();
}

void TVSidebarSearchController::dropSidebarSearchIndex()
{
    m_sidebarSearchIndex.reset();
    ++m_sidebarSearchIndexGeneration;
    // Restarted by every change: a burst of edits (a health check's batches)
    // folds once, after it.
    m_sidebarSearchIndexPrebuildTimer->start();
}

void TVSidebarSearchController::prebuildSidebarSearchIndex()
{
    if (m_sidebarSearchIndex)
        return;
    const quint64 generation = m_sidebarSearchIndexGeneration;
    m_sidebarSearchIndexSlot
        .rebuild([generation, profile = m_library.activeProfile().channels, world = worldSearchChannels(),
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

bool TVSidebarSearchController::isSidebarSearchIndexReady() const
{
    if (m_sidebarSearchIndex)
        return true;
    const std::shared_ptr<const SidebarSearchIndexBuild> ready = m_sidebarSearchIndexSlot.current();
    return ready && ready->generation == m_sidebarSearchIndexGeneration;
}

void TVSidebarSearchController::refreshSidebarSearch()
{
    // A group that the active profile no longer holds narrows nothing.
    std::optional<QString> group = sidebarCategoryGroup();
    if (group && !m_library.availableCategoryGroups().contains(group->trimmed(), Qt::CaseInsensitive))
        group.reset();
    const QHash<QString, TVChannelHealthStatus> overrides = worldSearchHealthOverrides();
    SidebarChannelSearchResult result;
    if (m_sidebarChannelSearch.trimmed().isEmpty()) {
        result = SidebarChannelSearchEngine::search(m_sidebarChannelSearch, m_library.activeProfile().channels, group,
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
                                          m_sidebarChannelSearch, m_library.activeProfile().channels, group);
    }
    if (result == m_shownSidebarSearch)
        return;
    m_shownSidebarSearch = std::move(result);
    emit sidebarSearchShownChanged();
}
