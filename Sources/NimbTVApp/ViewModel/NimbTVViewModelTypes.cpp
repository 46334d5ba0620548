/*
 * Converts sidebar tabs and channel scopes to text keys and back, and words the messages shown
 * around a channel pack. The lookups from text walk the ordered lists and compare each entry's own
 * rawValue, so a key is spelled in one place and a value left out of its list could not be found
 * again. The pack messages are composed in English and Turkish, and nimbText receives both
 * together with the language.
 */
#include "NimbTVViewModelTypes.h"

#include "NimbText.h"

QString rawValue(TVSidebarTab tab)
{
    switch (tab) {
    case TVSidebarTab::channels:
        return QStringLiteral("channels");
    case TVSidebarTab::live:
        return QStringLiteral("live");
    case TVSidebarTab::recordings:
        return QStringLiteral("recordings");
    case TVSidebarTab::profiles:
        return QStringLiteral("profiles");
    case TVSidebarTab::comfort:
        return QStringLiteral("comfort");
    case TVSidebarTab::phone:
        return QStringLiteral("phone");
    }
    // Reached only by a value that names no enumerator, such as one cast from an integer; it reads
    // as the channels tab.
    return QStringLiteral("channels");
}

const QList<TVSidebarTab> &allSidebarTabs()
{
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<TVSidebarTab> all{TVSidebarTab::channels, TVSidebarTab::live,    TVSidebarTab::recordings,
                                         TVSidebarTab::profiles, TVSidebarTab::comfort, TVSidebarTab::phone};
    return all;
}

std::optional<TVSidebarTab> sidebarTabFromRaw(const QString &raw)
{
    for (const TVSidebarTab tab : allSidebarTabs()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QString rawValue(TVChannelsViewScope scope)
{
    // Only world is tested, so whatever else is passed reads as "myList".
    return scope == TVChannelsViewScope::world ? QStringLiteral("world") : QStringLiteral("myList");
}

const QList<TVChannelsViewScope> &allChannelsViewScopes()
{
    static const QList<TVChannelsViewScope> all{TVChannelsViewScope::myList, TVChannelsViewScope::world};
    return all;
}

std::optional<TVChannelsViewScope> channelsViewScopeFromRaw(const QString &raw)
{
    for (const TVChannelsViewScope scope : allChannelsViewScopes()) {
        if (rawValue(scope) == raw)
            return scope;
    }
    return std::nullopt;
}

namespace {

QString counted(qint64 count, const char *one, const char *many)
{
    // Only exactly 1 takes the singular: 1 gives "1 profile", 0 gives "0 profiles".
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

} // namespace

QString TVPackCheck::refusal(const NimbTVBundleError &error, NimbLanguage language)
{
    return nimbText(QStringLiteral("Invalid .nimbtv package file."), QStringLiteral("Geçersiz .nimbtv paket dosyası."),
                    language)
        + QLatin1Char(' ') + error.description(language);
}

QString TVPackImportPreview::question(NimbLanguage language) const
{
    QString en = QStringLiteral("Merge %1? +%2, +%3, %4, %5.")
                     .arg(fileName, counted(addedProfiles, "profile", "profiles"),
                          counted(addedChannels, "channel", "channels"), counted(addedMosaics, "mosaic", "mosaics"),
                          counted(addedRules, "daily rule", "daily rules"));
    // A Turkish noun stays singular after a number, so this text takes the bare numbers where the
    // English one needs counted().
    QString tr = QStringLiteral("%1 birleştirilsin mi? +%2 profil, +%3 kanal, %4 mozaik, %5 günlük kural.")
                     .arg(fileName)
                     .arg(addedProfiles)
                     .arg(addedChannels)
                     .arg(addedMosaics)
                     .arg(addedRules);
    // The extra sentence appears only when something is dropped; a count of 1 adds " 1 unsafe
    // address or header will be left out."
    if (droppedUnsafeEntries > 0) {
        en += QStringLiteral(" %1 will be left out.")
                  .arg(counted(droppedUnsafeEntries, "unsafe address or header", "unsafe addresses or headers"));
        tr += QStringLiteral(" Güvenli olmayan %1 adres veya başlık alınmayacak.").arg(droppedUnsafeEntries);
    }
    return nimbText(en, tr, language);
}
