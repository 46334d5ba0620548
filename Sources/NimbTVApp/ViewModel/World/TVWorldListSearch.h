#pragma once
// TVWorldListSearch: the search that derives the world list from the catalog.
// It keeps the catalog folded for searching (a WorldIPTVSearchIndex) in a
// slot: built on a worker whenever the catalog or the language changes and
// swapped in when done. Until an index fitting the catalog and language is in
// place the list is searched without it: the same result, slower.
//
// A keystroke's search may run off the GUI thread through the index in place
// (searchInBackground); it owns copies of what it reads.
//
// Threading: GUI thread; the index build and background searches run on
// workers of the global pool.
// Ownership: a value member of its owner; a build still running when it goes
// finishes into nothing.
// Error contract: nothing throws.

#include "NimbLanguage.h"
#include "NimbTVViewModelTypes.h"
#include "SearchIndexSlot.h"
#include "WorldIPTVChannelSelection.h"
#include "WorldIPTVFilterState.h"
#include "WorldIPTVSearchEngine.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class TVWorldListSearch
{
public:
    struct Result
    {
        // Positions into the catalog when the index answered (no channel copied).
        WorldIPTVChannelSelection list;
        bool isIntuitiveFallback = false;
        bool relaxedScope = false;
    };

    // The channels of `channels` that `filter` shows, in its order.
    Result search(const QList<WorldIPTVChannel> &channels, const TVWorldCountryMap &countries,
                  const WorldIPTVFilterState &filter, const QSet<QString> &favorites,
                  const TVWorldHealthOverrideMap &overrides, NimbLanguage language);
    // The same search on a worker of the global pool, when an index for this
    // very list and language is in place; nothing (search() is then the way) when not.
    std::optional<QFuture<Result>> searchInBackground(const QList<WorldIPTVChannel> &channels,
                                                      const WorldIPTVFilterState &filter,
                                                      const QSet<QString> &favorites,
                                                      const TVWorldHealthOverrideMap &overrides,
                                                      NimbLanguage language) const;
    // Whether an index built for this very list and language is in place.
    bool isIndexInPlace(const QList<WorldIPTVChannel> &channels, NimbLanguage language) const;

private:
    // The index in place when it fits; null (and a build started, unless one
    // for this list and language runs already) when not.
    std::shared_ptr<const WorldIPTVSearchIndex> fittingIndex(const QList<WorldIPTVChannel> &channels,
                                                             const TVWorldCountryMap &countries,
                                                             NimbLanguage language);

    SearchIndexSlot<WorldIPTVSearchIndex> m_slot;
    // The list and language of the build asked for last. (The build holds its
    // list, so the address names it while it runs.)
    const WorldIPTVChannel *m_buildChannels = nullptr;
    NimbLanguage m_buildLanguage = NimbLanguage::en;
};
