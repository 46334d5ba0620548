#pragma once
// TVWorldCatalogRules: the pure rules of the world catalog views. The toast of
// a sync's outcome, which catalog and source addresses need the user's word
// before they are taken, how a new source of the user's is named, the name
// and channels of a profile made from the world list, and which channel of a
// profile is a world channel's pinned copy.
//
// Threading: any thread (pure functions of their arguments).
// Ownership: none. Error contract: nothing throws; a record that cannot be
// converted is left out.

#include "DynamicTVSourceEntry.h"
#include "NimbLanguage.h"
#include "NimbTVViewModelTypes.h"
#include "TVProfile.h"
#include "WorldIPTVCatalogService.h"
#include "WorldIPTVChannelSelection.h"
#include "WorldIPTVFilterState.h"

#include <QString>

#include <optional>

namespace TVWorldCatalogRules {

// "Quenvaris v7 · 1200 channels across 80 countries · 2 saved channels healed"
QString syncOutcomeText(const WorldIPTVCatalogSyncResult &result, qint64 healedCount, NimbLanguage language);

// True for a plain http address on another machine (loopback is exempt).
bool needsPlainHTTPConfirmation(const QString &address);
QString plainHTTPWarningText(NimbLanguage language);

// A new enabled source: the name given, else the address's host, else
// "Custom Source"; a country only when it is two letters (upper-cased).
DynamicTVSourceEntry newSource(const QString &name, const QString &address, const std::optional<QString> &countryCode);

// The name of a profile made from the world list under `filter`: favourites,
// else the country (with its flag) and category shown, else "World TV".
QString filterProfileName(const WorldIPTVFilterState &filter, const TVWorldCountryMap &countries,
                          NimbLanguage language);
// At most the first `limit` channels of the list as a new profile, numbered
// from 1 in list order; none when no channel converts.
std::optional<TVProfile> profileFromList(const WorldIPTVChannelSelection &list, const QString &name, qsizetype limit,
                                         NimbLanguage language);

// The first channel of the profile that is the world channel's pinned copy: its
// guide id is the world id, or it plays the world channel's first stream.
std::optional<TVChannel> pinnedCopy(const TVProfile &profile, const WorldIPTVChannel &world);

} // namespace TVWorldCatalogRules
