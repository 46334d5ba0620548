#pragma once
// The world tab's and the atlas's channel filter, the four orders of the world
// channel list and the built-in public XMLTV guide feeds.
//
// Plain values; nothing here is written to the library file. Labels pass
// through nimbText in the language given. Any thread.

#include "NimbLanguage.h"

#include <QList>
#include <QString>

#include <optional>

enum class WorldIPTVSortOrder { countryDefault, popularity, nameAZ, qualityHD };

namespace WorldIPTVSortOrders {
const QList<WorldIPTVSortOrder> &allCases();
QString rawValue(WorldIPTVSortOrder order);
// Exact, case-sensitive match of the four raw values.
std::optional<WorldIPTVSortOrder> fromRawValue(const QString &raw);
// "Country Order", "Popular ★", "HD Quality" through nimbText; "A–Z" (with an
// en dash) in every language.
QString localizedLabel(WorldIPTVSortOrder order, NimbLanguage language = NimbLanguage::current());
} // namespace WorldIPTVSortOrders

struct WorldIPTVFilterState
{
    std::optional<QString> countryCode; // absent or empty = every country; compared upper-cased
    std::optional<QString> categoryID;  // absent or empty = every category; compared lower-cased
    QString query;
    bool favoritesOnly = false;
    bool hdOnly = false;
    bool hideGeoBlocked = true;
    bool healthyOnly = false;
    bool hideDead = true;
    int minimumStars = 0; // 0 = no star filter
    WorldIPTVSortOrder sortOrder = WorldIPTVSortOrder::countryDefault;

    // The filter the application starts with (the member defaults).
    static WorldIPTVFilterState initial() { return WorldIPTVFilterState{}; }

    friend bool operator==(const WorldIPTVFilterState &, const WorldIPTVFilterState &) = default;
};

struct PublicXMLTVPreset
{
    QString id;          // lower-case key
    QString countryCode; // upper-case
    QString flag;
    QString labelEN;
    QString labelTR;
    QString urlString;   // https address of a gzip-compressed XMLTV feed

    // Flag, a space and the label for the language.
    QString buttonTitle(NimbLanguage language = NimbLanguage::current()) const;

    // tr, gb, de, fr, it, es; built once, read-only.
    static const QList<PublicXMLTVPreset> &verifiedPresets();

    friend bool operator==(const PublicXMLTVPreset &, const PublicXMLTVPreset &) = default;
};
