/*
 * Turns catalog data and user input into texts, yes-or-no answers and new records for the world
 * views, keeping no state between calls. The sync text is built from the fetched snapshot's
 * counts, and the address rule parses the text without any network lookup. Profile building
 * converts a list channel by channel, while the pinned-copy rule goes the other way and finds a
 * world channel again inside a profile. Where nothing usable comes out, the result is an empty
 * optional and not an empty record.
 */
#include "TVWorldCatalogRules.h"

#include "NimbText.h"
#include "WorldIPTVConversion.h"
#include "WorldIPTVCountry.h"

#include <QHostAddress>
#include <QUrl>
#include <QUuid>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literal addresses and looks no name up, so a host name other than
    // localhost gives a null address and counts as another machine.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

namespace TVWorldCatalogRules {

QString syncOutcomeText(const WorldIPTVCatalogSyncResult &result, qint64 healedCount, NimbLanguage language)
{
    // English and Turkish name the two counts in opposite order, so each sentence is put together
    // separately from n and m.
    const QString n = QString::number(result.snapshot.channels.size());
    const QString m = QString::number(result.snapshot.countries.size());
    const QString version = result.snapshot.catalogVersion && !result.snapshot.catalogVersion->isEmpty()
        ? u'v' + *result.snapshot.catalogVersion + QStringLiteral(" · ")
        : QString();
    const QString healedEN = healedCount > 0
        ? QStringLiteral(" · ") + QString::number(healedCount) + QStringLiteral(" saved channels healed")
        : QString();
    const QString healedTR = healedCount > 0
        ? QStringLiteral(" · ") + QString::number(healedCount) + QStringLiteral(" kayıtlı kanal onarıldı")
        : QString();
    switch (result.origin) {
    case WorldIPTVCatalogOrigin::quenvaris:
        return nimbText(QStringLiteral("Quenvaris ") + version + n + QStringLiteral(" channels across ") + m
                            + QStringLiteral(" countries") + healedEN,
                        QStringLiteral("Quenvaris ") + version + m + QStringLiteral(" ülkeden ") + n
                            + QStringLiteral(" kanal güncellendi") + healedTR,
                        language);
    case WorldIPTVCatalogOrigin::quenvarisNotModified:
        return nimbText(QStringLiteral("Quenvaris ") + version + QStringLiteral("already up to date (") + n
                            + QStringLiteral(" channels)") + healedEN,
                        QStringLiteral("Quenvaris ") + version + QStringLiteral("zaten güncel (") + n
                            + QStringLiteral(" kanal)") + healedTR,
                        language);
    case WorldIPTVCatalogOrigin::directOpenSources:
        return nimbText(QStringLiteral("Open TV Directory synced: ") + n + QStringLiteral(" channels") + healedEN,
                        QStringLiteral("Açık TV Rehberi güncellendi: ") + n + QStringLiteral(" kanal") + healedTR,
                        language);
    // The cached text below leaves out the version and the healed count, whatever healedCount
    // holds.
    case WorldIPTVCatalogOrigin::offlineCache:
        break;
    }
    return nimbText(QStringLiteral("Offline — showing cached ") + n + QStringLiteral(" channels"),
                    QStringLiteral("Çevrimdışı — önbellekteki ") + n + QStringLiteral(" kanal gösteriliyor"),
                    language);
}

bool needsPlainHTTPConfirmation(const QString &address)
{
    // Surrounding blanks would spoil the parsed scheme, so they go first. A false result does not
    // mean the address is valid: text without a scheme or host gives false as well, and so does
    // https.
    const QUrl url(address.trimmed());
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty()
        && !isLoopbackHost(url.host());
}

QString plainHTTPWarningText(NimbLanguage language)
{
    return nimbText(QStringLiteral("This address uses plain http: anyone on the network can read or change what it "
                                   "sends. Use it only if you trust the network."),
                    QStringLiteral("Bu adres şifresiz http kullanıyor: ağdaki herkes gönderilenleri okuyabilir veya "
                                   "değiştirebilir. Yalnızca ağa güveniyorsanız kullanın."),
                    language);
}

DynamicTVSourceEntry newSource(const QString &name, const QString &address, const std::optional<QString> &countryCode)
{
    QString sourceName = name.trimmed();
    // Blanks alone count as no name. The host can be empty too, when the address does not parse to
    // one, and then the fixed name is used.
    if (sourceName.isEmpty())
        sourceName = QUrl(address).host();
    if (sourceName.isEmpty())
        sourceName = QStringLiteral("Custom Source");
    std::optional<QString> country;
    if (countryCode) {
        const QString code = countryCode->trimmed().toUpper();
        // " tr " has become "TR" by now and is kept; "TUR" has three characters, so the source
        // gets no country.
        if (code.size() == 2)
            country = code;
    }
    return DynamicTVSourceEntry::make(QUuid::createUuid(), sourceName, address, country, true, 0, std::nullopt);
}

QString filterProfileName(const WorldIPTVFilterState &filter, const TVWorldCountryMap &countries,
                          NimbLanguage language)
{
    // Favourites win over country and category: with the switch on, neither of them appears in the
    // name.
    if (filter.favoritesOnly)
        return nimbText(QStringLiteral("★ World Favorites"), QStringLiteral("★ Dünya Favorileri"), language);
    QString base = nimbText(QStringLiteral("🌍 World TV"), QStringLiteral("🌍 Dünya TV"), language);
    if (filter.countryCode && !filter.countryCode->isEmpty()) {
        const QString code = filter.countryCode->toUpper();
        // Looked up in upper case, so "tr" finds "TR". A code the map does not hold keeps the
        // World TV name, and a category can still be added to it.
        if (const auto it = countries.constFind(code); it != countries.cend())
            base = it->flag + u' ' + WorldIPTVCountryHelper::localizedName(code, it->name, language);
    }
    if (filter.categoryID && !filter.categoryID->isEmpty())
        return base + QStringLiteral(" · ")
            + WorldIPTVCategory::localizedName(*filter.categoryID, std::nullopt, language);
    return base;
}

std::optional<TVProfile> profileFromList(const WorldIPTVChannelSelection &list, const QString &name, qsizetype limit,
                                         NimbLanguage language)
{
    QList<TVChannel> channels;
    const qsizetype taken = std::min(list.size(), limit);
    for (qsizetype i = 0; i < taken; ++i) {
        // The number comes from the list position: if the third of four channels does not convert,
        // the others get 1, 2 and 4. The limit counts positions looked at, so channels left out
        // are not made up from further down the list.
        if (const auto converted = WorldIPTVConversion::toTVChannel(list.at(i), i + 1, language))
            channels.append(*converted);
    }
    if (channels.isEmpty())
        return std::nullopt;
    TVProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.iconName = QStringLiteral("globe");
    profile.accentHex = QStringLiteral("#38E8FF");
    // Kept as converted: a channel that gave nothing leaves its number unused.
    profile.channels = channels;
    return profile;
}

std::optional<TVChannel> pinnedCopy(const TVProfile &profile, const WorldIPTVChannel &world)
{
    const auto primary = world.primaryStream();
    for (const TVChannel &channel : profile.channels) {
        // The guide id is compared first. The stream address is a second way to match, tested only
        // when the world channel has a primary stream.
        if (channel.epgChannelID == world.id || (primary && channel.queryOrURL == primary->url))
            return channel;
    }
    return std::nullopt;
}

} // namespace TVWorldCatalogRules
