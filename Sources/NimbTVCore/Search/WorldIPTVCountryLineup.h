#pragma once
// A television-like order for the world catalog: countries ranked from the
// user's home country outwards (its companions, then a fixed global order,
// then every other country at 1000), and per country the conventional
// remote-control dial of its main broadcasters, whose slot is a channel's dial
// number.
//
// Pure functions over static tables built once on first use; any thread.

#include "NimbLanguage.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace WorldIPTVCountryLineup {

// 0 for the home country; companions and the global order from 1; 1000 for
// codes found nowhere. The code is upper-cased but not trimmed.
int countryPriorityRank(const QString &code, NimbLanguage language, const QLocale &locale = QLocale());
// The same with the home country already worked out (upper-case).
int countryPriorityRank(const QString &code, const QString &homeCountry);

// Stable sort by rank; equal ranks by localized country name, case-insensitively.
QList<WorldIPTVCountry> sortCountries(const QList<WorldIPTVCountry> &countries, NimbLanguage language,
                                      const QLocale &locale = QLocale());

// The 1-based dial slot of the first key of the name (then each alternative
// name) found in the country's dial; none for a country without a dial.
std::optional<int> channelDialRank(const QString &name, const QStringList &altNames, const QString &countryCode);
std::optional<int> channelDialRank(const WorldIPTVChannel &channel);

} // namespace WorldIPTVCountryLineup
