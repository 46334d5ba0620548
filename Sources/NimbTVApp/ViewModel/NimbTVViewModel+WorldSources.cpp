// The catalog address override and the user's own catalog sources. Every change
// is saved and followed at once by a forced, reported catalog sync.
//
// Plain http addresses on another machine can be read and altered on the way;
// they are taken only when the caller says the user confirmed the warning.

#include "NimbTVViewModel.h"

#include "NimbDefaults.h"
#include "NimbText.h"

#include <QHostAddress>
#include <QSettings>

namespace {

QString trimmedAddress(const QString &text)
{
    return text.trimmed();
}

// Compares the name without regard to case, then tries the text as a literal address. QHostAddress
// does no name lookup: another host name gives a null address and counts as remote, while a
// literal from the IPv4 or IPv6 loopback range counts as local.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString NimbTVViewModel::effectiveQuenvarisCatalogURL() const
{
    return WorldIPTVCatalogService::resolvedQuenvarisCatalogURL(m_quenvarisCatalogURL);
}

bool NimbTVViewModel::needsPlainHTTPConfirmation(const QString &address)
{
    // Only the http scheme with a host outside this machine needs the user's consent; https, an
    // address without a host and a loopback host do not.
    const QUrl url(trimmedAddress(address));
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty()
        && !isLoopbackHost(url.host());
}

QString NimbTVViewModel::plainHTTPWarningText() const
{
    return t(QStringLiteral("This address uses plain http: anyone on the network can read or change what it sends. "
                            "Use it only if you trust the network."),
        QStringLiteral("Bu adres şifresiz http kullanıyor: ağdaki herkes gönderilenleri okuyabilir veya "
                       "değiştirebilir. Yalnızca ağa güveniyorsanız kullanın."));
}

bool NimbTVViewModel::acceptsWorldSourceAddress(
    const QString &address, bool plainHTTPConfirmed, const QString &invalidText)
{
    // Validity comes first, so a malformed address is refused even when the user confirmed plain
    // http. Each refusal shows its error toast here, and callers simply return false.
    if (!WorldIPTVCatalogService::isValidHTTPURL(address)) {
        showToast(invalidText, true);
        return false;
    }
    if (needsPlainHTTPConfirmation(address) && !plainHTTPConfirmed) {
        showToast(plainHTTPWarningText(), true);
        return false;
    }
    return true;
}

bool NimbTVViewModel::setQuenvarisCatalogURLText(const QString &value, bool plainHTTPConfirmed)
{
    const QString trimmed = trimmedAddress(value);
    auto defaults = NimbDefaults::standard();
    // Empty text is a valid request that clears the override and removes its key. A refused
    // address returns before the state or the settings are touched, so the earlier override stays.
    if (trimmed.isEmpty()) {
        setQuenvarisCatalogURL(std::nullopt);
        defaults->remove(WorldIPTVCatalogService::catalogURLDefaultsKey);
    } else {
        if (!acceptsWorldSourceAddress(trimmed, plainHTTPConfirmed,
                t(QStringLiteral("Enter a valid http(s) Quenvaris catalog URL."),
                    QStringLiteral("Geçerli bir http(s) Quenvaris katalog adresi girin."))))
            return false;
        setQuenvarisCatalogURL(trimmed);
        defaults->setValue(WorldIPTVCatalogService::catalogURLDefaultsKey, trimmed);
    }
    defaults->sync();
    persistLibrary(0.25);
    syncAllChannelsFromQuenvaris(true, false);
    return true;
}

bool NimbTVViewModel::addCustomDynamicSource(
    const QString &name, const QString &urlString, const std::optional<QString> &countryCode, bool plainHTTPConfirmed)
{
    const QString address = trimmedAddress(urlString);
    if (!acceptsWorldSourceAddress(address, plainHTTPConfirmed,
            t(QStringLiteral("Enter a valid http(s) M3U or JSON URL."),
                QStringLiteral("Geçerli bir http(s) M3U veya JSON adresi girin."))))
        return false;
    QString sourceName = name.trimmed();
    // The name falls back to the host of the address and then to a fixed text, so a source has a
    // name to be listed under.
    if (sourceName.isEmpty())
        sourceName = QUrl(address).host();
    if (sourceName.isEmpty())
        sourceName = QStringLiteral("Custom Source");
    std::optional<QString> country;
    if (countryCode) {
        // A code is kept only with two characters after trimming: " tr " becomes TR, while TUR
        // leaves the source without a country.
        const QString code = countryCode->trimmed().toUpper();
        if (code.size() == 2)
            country = code;
    }
    auto sources = m_customCatalogSources;
    sources.append(
        DynamicTVSourceEntry::make(QUuid::createUuid(), sourceName, address, country, true, 0, std::nullopt));
    setCustomCatalogSources(sources);
    persistLibrary(0.25);
    syncAllChannelsFromQuenvaris(true, false);
    return true;
}

bool NimbTVViewModel::addCustomDynamicSourceText(
    const QString &name, const QString &urlString, const QString &countryCode, bool plainHTTPConfirmed)
{
    // An empty code means no country, so it is turned into an empty optional.
    return addCustomDynamicSource(name, urlString,
        countryCode.isEmpty() ? std::nullopt : std::optional<QString>(countryCode), plainHTTPConfirmed);
}

void NimbTVViewModel::toggleCustomDynamicSource(const QUuid &id)
{
    // Works on a copy that is handed back through the setter. An unknown ID ends the loop without
    // a save or a sync.
    auto sources = m_customCatalogSources;
    for (DynamicTVSourceEntry &source : sources) {
        if (source.id == id) {
            source.isEnabled = !source.isEnabled;
            setCustomCatalogSources(sources);
            persistLibrary(0.25);
            syncAllChannelsFromQuenvaris(true, false);
            return;
        }
    }
}

void NimbTVViewModel::removeCustomDynamicSource(const QUuid &id)
{
    auto sources = m_customCatalogSources;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (sources.at(i).id != id)
            continue;
        // The entry is taken out together with its index i, and both go into the deletion record,
        // which keeps the old place in the list as well as the source.
        const DynamicTVSourceEntry removed = sources.takeAt(i);
        setCustomCatalogSources(sources);
        persistLibrary(0.25);
        syncAllChannelsFromQuenvaris(true, false);
        recordDeletion(TVDeletedItem { TVDeleted::CustomSource { i, removed } }, removed.name, removed.name);
        return;
    }
}
