#pragma once
// TVSidebarSearchController: the sidebar's channel search over the library's
// active profile and the world catalog: its text, the result the sidebar shows,
// and the folded line-up it searches per keystroke. The library hands it out
// (TVLibraryController::sidebarSearch(), `library.sidebarSearch` in QML).
//
// The shown result follows the text, the category group (one the active
// profile no longer has counts as none), the profiles, the catalog, its
// verdicts and the language; sidebarSearchShownChanged when it changes. It
// follows the library's profiles and active profile by itself; the view model
// tells it of the rest (refreshSidebarSearch, refoldSidebarLineUp) and installs
// the Inputs it reads the world catalog and the group through. Typing searches
// the folded line-up. A worker
// folds the line-up as soon as it arrives or changes (a change while a fold
// runs waits for sidebarSearchFoldDelayMs of quiet, so a burst of edits folds
// once after it); each fold takes over what the previous one folded of the
// same catalog and of unchanged channels. A keystroke before the fold lands
// folds a small line-up at once; over a large one the names alone answer until
// the fold lands and replaces them with the complete answer
// (isSidebarSearchAnswerPending).
//
// Threading: GUI thread only; the fold runs on a worker and a build is used
// only for the line-up it started from (its generation).
// Ownership: a child QObject of the library, which it reads (never writes) for
// as long as it lives; owns its fold timer.
// Error contract: nothing throws; a query that finds nothing shows an empty result.

#include "NimbLanguage.h"
#include "NimbTVViewModelTypes.h"
#include "SearchIndexSlot.h"
#include "SidebarChannelSearchEngine.h"
#include "WorldIPTVCatalogSnapshot.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class TVLibraryController;

class TVSidebarSearchController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sidebarChannelSearch READ sidebarChannelSearch WRITE setSidebarChannelSearch
                   NOTIFY sidebarChannelSearchChanged)

public:
    // What the search reads besides the active profile: the world catalog's
    // channels, its countries, the local verdicts on its streams, and the
    // category group the sidebar narrows to (none: all). An input left empty
    // reads as nothing.
    struct Inputs
    {
        std::function<QList<WorldIPTVChannel>()> worldChannels;
        std::function<TVWorldCountryMap()> worldCountries;
        std::function<TVWorldHealthOverrideMap()> worldHealthOverrides;
        std::function<std::optional<QString>()> sidebarCategoryGroup;
    };

    // Runs the first search over the library's line-up at once and folds that
    // line-up after a quiet moment.
    explicit TVSidebarSearchController(const TVLibraryController &library, QObject *parent = nullptr);
    ~TVSidebarSearchController() override;

    void setInputs(Inputs inputs) { m_in = std::move(inputs); }
    // Takes effect with the next search (refreshSidebarSearch).
    void setLanguage(NimbLanguage language) { m_language = language; }

    const QString &sidebarChannelSearch() const { return m_sidebarChannelSearch; }
    void setSidebarChannelSearch(const QString &value);
    const SidebarChannelSearchResult &shownSidebarSearch() const { return m_shownSidebarSearch; }
    // The search of the current text over the unfolded line-up, with the
    // category group as selected.
    SidebarChannelSearchResult sidebarSearchResult() const;
    QList<TVChannel> filteredChannels() const;
    // The group, the verdicts or the language changed: the search runs again.
    void refreshSidebarSearch();
    // The catalog or its countries changed (and, from within, the profiles):
    // the folded line-up is dropped, folded again after a quiet moment, and
    // the search runs again.
    void refoldSidebarLineUp();
    // Whether the folding of the current line-up is ready (tests).
    bool isSidebarSearchIndexReady() const;
    // Whether the text's complete answer waits for the fold of the line-up (the
    // names alone answer until it lands).
    bool isSidebarSearchAnswerPending() const { return m_sidebarSearchAnswerPending; }
    static constexpr int sidebarSearchFoldDelayMs = 400;
    // A line-up with at most this many channels to fold (profile and, when its
    // folding cannot be taken over, the catalog) is folded by the keystroke itself.
    static constexpr int sidebarSearchFoldAtOnceLimit = 2000;

signals:
    void sidebarChannelSearchChanged();
    void sidebarSearchShownChanged();

private:
    QList<WorldIPTVChannel> worldSearchChannels() const;
    QHash<QString, WorldIPTVCountry> worldSearchCountries() const;
    QHash<QString, TVChannelHealthStatus> worldSearchHealthOverrides() const;
    std::optional<QString> sidebarCategoryGroup() const;
    void dropSidebarSearchIndex();
    void prebuildSidebarSearchIndex();
    // The index of the current line-up, when ready or small enough to fold now.
    std::shared_ptr<const SidebarChannelSearchIndex> sidebarSearchIndexForKeystroke();

    const TVLibraryController &m_library;
    Inputs m_in;
    NimbLanguage m_language{};

    QString m_sidebarChannelSearch;
    SidebarChannelSearchResult m_shownSidebarSearch;
    // The folded profile and catalog typing searches: null until a query needs
    // it, dropped when the profile's channels or the catalog change.
    std::shared_ptr<const SidebarChannelSearchIndex> m_sidebarSearchIndex;
    // The newest folding of any line-up: what a new fold takes over from.
    std::shared_ptr<const SidebarChannelSearchIndex> m_lastSidebarSearchIndex;
    bool m_sidebarSearchAnswerPending = false;
    // A worker folds the line-up ahead of the first keystroke. A build is used
    // only for the line-up it was started from (its generation).
    struct SidebarSearchIndexBuild
    {
        quint64 generation = 0;
        SidebarChannelSearchIndex index;
    };
    SearchIndexSlot<SidebarSearchIndexBuild> m_sidebarSearchIndexSlot;
    quint64 m_sidebarSearchIndexGeneration = 0;
    QTimer *m_sidebarSearchIndexPrebuildTimer = nullptr;
};
