// The sidebar's channel search over the active profile and the world catalog:
// the text, the result the sidebar shows, and the folded line-up typing
// searches, which a worker builds as soon as the line-up arrives or changes.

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
    // folded again when the profiles change.
    m_sidebarSearchIndexPrebuildTimer = new QTimer(this);
    m_sidebarSearchIndexPrebuildTimer->setSingleShot(true);
    connect(m_sidebarSearchIndexPrebuildTimer, &QTimer::timeout, this,
            &TVSidebarSearchController::prebuildSidebarSearchIndex);
    for (auto signal : {&TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged})
        connect(&m_library, signal, this, &TVSidebarSearchController::refoldSidebarLineUp);
    connect(this, &TVSidebarSearchController::sidebarChannelSearchChanged, this,
            &TVSidebarSearchController::refreshSidebarSearch);
    // The first search, over the line-up the library opened with; a worker
    // folds that line-up at once.
    refreshSidebarSearch();
    dropSidebarSearchIndex();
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
    // A new line-up folds at once (the signals of one change coalesce in the
    // zero wait); a change while a fold runs restarts the quiet wait, so a burst
    // of edits (a health check's batches) folds once, after it.
    m_sidebarSearchIndexPrebuildTimer->start(m_sidebarSearchIndexSlot.isBuilding() ? sidebarSearchFoldDelayMs : 0);
}

void TVSidebarSearchController::prebuildSidebarSearchIndex()
{
    if (m_sidebarSearchIndex)
        return;
    m_sidebarSearchIndexPrebuildTimer->stop();
    const quint64 generation = m_sidebarSearchIndexGeneration;
    m_sidebarSearchIndexSlot
        .rebuild([generation, profile = m_library.activeProfile().channels, world = worldSearchChannels(),
                     countries = worldSearchCountries(), previous = m_lastSidebarSearchIndex] {
            return SidebarSearchIndexBuild { generation,
                SidebarChannelSearchIndex(profile, world, countries, previous.get()) };
        })
        .then(this, [this, generation] {
            if (const std::shared_ptr<const SidebarSearchIndexBuild> ready = m_sidebarSearchIndexSlot.current())
                m_lastSidebarSearchIndex = std::shared_ptr<const SidebarChannelSearchIndex>(ready, &ready->index);
            if (!m_sidebarSearchAnswerPending)
                return;
            // A text waits for its answer: the fold of its line-up answers it;
            // one of an older line-up makes way for the next fold at once.
            if (generation == m_sidebarSearchIndexGeneration)
                refreshSidebarSearch();
            else if (!m_sidebarSearchIndexSlot.isBuilding())
                prebuildSidebarSearchIndex();
        });
}

std::shared_ptr<const SidebarChannelSearchIndex> TVSidebarSearchController::sidebarSearchIndexForKeystroke()
{
    if (m_sidebarSearchIndex)
        return m_sidebarSearchIndex;
    const std::shared_ptr<const SidebarSearchIndexBuild> ready = m_sidebarSearchIndexSlot.current();
    if (ready && ready->generation == m_sidebarSearchIndexGeneration) {
        m_sidebarSearchIndex = std::shared_ptr<const SidebarChannelSearchIndex>(ready, &ready->index);
        m_lastSidebarSearchIndex = m_sidebarSearchIndex;
        return m_sidebarSearchIndex;
    }
    // A small line-up is folded here and now (what the last folding holds of
    // the same catalog and channels is taken over).
    const QList<TVChannel> &profile = m_library.activeProfile().channels;
    const QList<WorldIPTVChannel> world = worldSearchChannels();
    const bool catalogFolded = m_lastSidebarSearchIndex
        && m_lastSidebarSearchIndex->worldChannels().constData() == world.constData();
    if (profile.size() + (catalogFolded ? 0 : world.size()) <= sidebarSearchFoldAtOnceLimit) {
        m_sidebarSearchIndex = std::make_shared<const SidebarChannelSearchIndex>(
            profile, world, worldSearchCountries(), m_lastSidebarSearchIndex.get());
        m_lastSidebarSearchIndex = m_sidebarSearchIndex;
        return m_sidebarSearchIndex;
    }
    // A large one waits for the worker, which starts now if it was still
    // waiting for quiet.
    if (m_sidebarSearchIndexPrebuildTimer->isActive() || !m_sidebarSearchIndexSlot.isBuilding())
        prebuildSidebarSearchIndex();
    return nullptr;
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
        m_sidebarSearchAnswerPending = false;
        result = SidebarChannelSearchEngine::search(m_sidebarChannelSearch, m_library.activeProfile().channels, group,
            worldSearchChannels(), worldSearchCountries(), overrides, m_language, 10);
    } else {
        // Typing searches the folded channels; a worker folds them once per
        // line-up, ahead of time. A keystroke never waits for a large line-up's
        // fold: until it lands the names alone answer at once, and the fold
        // then replaces them with the complete answer by itself.
        const std::shared_ptr<const SidebarChannelSearchIndex> index = sidebarSearchIndexForKeystroke();
        m_sidebarSearchAnswerPending = !index;
        result = index ? SidebarChannelSearchEngine::search(m_sidebarChannelSearch, *index, group, overrides,
                                                            m_language, 10)
                       : SidebarChannelSearchEngine::searchNames(m_sidebarChannelSearch,
                                                                 m_library.activeProfile().channels, group);
    }
    if (result == m_shownSidebarSearch)
        return;
    m_shownSidebarSearch = std::move(result);
    emit sidebarSearchShownChanged();
}
