/*
 * Converts the channel sort orders to raw strings, back again and to labels, and builds the list
 * of guide feed presets. The enum-to-string switch is the one source of the raw values: parsing
 * walks the list of orders and compares each one's string. Both lists are function-local statics,
 * built on first call and then handed out by const reference.
 */
#include "WorldIPTVFilterState.h"

#include "NimbText.h"
#include "WorldIPTVCountry.h"

namespace WorldIPTVSortOrders {

// fromRawValue() searches this list, so an order left out of it could be written as a raw value
// but not read back.
const QList<WorldIPTVSortOrder> &allCases()
{
    static const QList<WorldIPTVSortOrder> cases{WorldIPTVSortOrder::countryDefault, WorldIPTVSortOrder::popularity,
                                                 WorldIPTVSortOrder::nameAZ, WorldIPTVSortOrder::qualityHD};
    return cases;
}

QString rawValue(WorldIPTVSortOrder order)
{
    switch (order) {
    case WorldIPTVSortOrder::countryDefault: return QStringLiteral("countryDefault");
    case WorldIPTVSortOrder::popularity: return QStringLiteral("popularity");
    case WorldIPTVSortOrder::nameAZ: return QStringLiteral("nameAZ");
    case WorldIPTVSortOrder::qualityHD: return QStringLiteral("qualityHD");
    }
    // Reached by a value outside the enumeration, such as a bad cast; the result is then a null
    // string.
    return {};
}

std::optional<WorldIPTVSortOrder> fromRawValue(const QString &raw)
{
    for (const WorldIPTVSortOrder order : allCases())
        if (rawValue(order) == raw)
            return order;
    // An empty or unknown string ends here, which leaves the choice of a fallback order to the
    // caller.
    return std::nullopt;
}

QString localizedLabel(WorldIPTVSortOrder order, NimbLanguage language)
{
    switch (order) {
    case WorldIPTVSortOrder::countryDefault: return nimbText(QStringLiteral("Country Order"), QStringLiteral("Ülke Sırası"), language);
    case WorldIPTVSortOrder::popularity: return nimbText(QStringLiteral("Popular ★"), QStringLiteral("Popüler ★"), language);
    case WorldIPTVSortOrder::nameAZ: return QStringLiteral("A\u2013Z");
    case WorldIPTVSortOrder::qualityHD: return nimbText(QStringLiteral("HD Quality"), QStringLiteral("HD Kalite"), language);
    }
    return {};
}

} // namespace WorldIPTVSortOrders

QString PublicXMLTVPreset::buttonTitle(NimbLanguage language) const
{
    return flag + QLatin1Char(' ') + nimbText(labelEN, labelTR, language);
}

const QList<PublicXMLTVPreset> &PublicXMLTVPreset::verifiedPresets()
{
    // The lambda runs once, when the static is initialised; C++ guarantees this even when several
    // threads arrive together.
    static const QList<PublicXMLTVPreset> presets = [] {
        const QString host = QStringLiteral("https://epgshare01.online");
        // The code is used twice, as the preset's country code and to derive its flag. The feed's
        // file name is given apart because it can differ, as with GB and its UK1 file.
        const auto make = [&](const char *id, const char *code, const char *en, const QString &tr, const char *file) {
            return PublicXMLTVPreset{QString::fromLatin1(id), QString::fromLatin1(code),
                                     WorldIPTVCountryHelper::flag(QString::fromLatin1(code)), QString::fromUtf8(en), tr,
                                     host + QStringLiteral("/epgshare01/") + QString::fromLatin1(file)};
        };
        return QList<PublicXMLTVPreset>{
            make("tr", "TR", "Turkey EPG", QStringLiteral("Türkiye EPG"), "epg_ripper_TR1.xml.gz"),
            make("gb", "GB", "UK EPG", QStringLiteral("İngiltere EPG"), "epg_ripper_UK1.xml.gz"),
            make("de", "DE", "Germany EPG", QStringLiteral("Almanya EPG"), "epg_ripper_DE1.xml.gz"),
            make("fr", "FR", "France EPG", QStringLiteral("Fransa EPG"), "epg_ripper_FR1.xml.gz"),
            make("it", "IT", "Italy EPG", QStringLiteral("İtalya EPG"), "epg_ripper_IT1.xml.gz"),
            make("es", "ES", "Spain EPG", QStringLiteral("İspanya EPG"), "epg_ripper_ES1.xml.gz"),
        };
    }();
    return presets;
}
