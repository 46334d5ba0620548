// World channels carried into the user's library: world favourites, pinning a
// world channel into the active profile, sending one to a multiview tile, a
// profile made from the filtered world list, and the guide schedule of what
// plays on the stage.

#include "NimbTVViewModel.h"
#include "TVMultiviewController.h"

#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVGuideHelper.h"
#include "WorldIPTVConversion.h"
#include "WorldIPTVCountry.h"
#include "XMLTVGuide.h"

namespace {

constexpr qsizetype profileFromFilterLimit = 500;

// The first channel of the profile that is the world channel's pinned copy.
std::optional<TVChannel> pinnedCopy(const TVProfile &profile, const WorldIPTVChannel &world)
{
    // A copy counts when its guide ID equals the world channel's ID or when its address equals the
    // primary stream's; the second test is left out for a channel with no primary stream. The
    // first match in profile order wins.
    const auto primary = world.primaryStream();
    for (const TVChannel &channel : profile.channels) {
        if (channel.epgChannelID == world.id || (primary && channel.queryOrURL == primary->url))
            return channel;
    }
    return std::nullopt;
}

} // namespace

bool NimbTVViewModel::isWorldFavorite(const QString &worldChannelID) const
{
    return m_worldFavoriteChannelIDs.contains(worldChannelID);
}

void NimbTVViewModel::toggleWorldFavoriteID(const QString &worldChannelID)
{
    if (const auto channel = worldChannelForEntry(worldChannelID))
        toggleWorldFavorite(*channel);
}

void NimbTVViewModel::pinWorldChannelIDToActiveProfile(const QString &worldChannelID)
{
    if (const auto channel = worldChannelForEntry(worldChannelID))
        pinWorldChannelToActiveProfile(*channel, false);
}

void NimbTVViewModel::sendWorldChannelIDToMultiview(const QString &worldChannelID)
{
    if (const auto channel = worldChannelForEntry(worldChannelID))
        sendWorldChannelToMultiview(*channel);
}

void NimbTVViewModel::tuneWorldChannelIDViaYouTubeLive(const QString &worldChannelID)
{
    if (const auto channel = worldChannelForEntry(worldChannelID))
        tuneWorldChannelViaYouTubeLive(*channel);
}

void NimbTVViewModel::toggleWorldFavorite(const WorldIPTVChannel &channel)
{
    auto favorites = m_worldFavoriteChannelIDs;
    // remove returns true only when the ID was in the set, so one call both tests and removes.
    // Saving and filtering again follow on both paths, as the filter may be showing favourites
    // only.
    if (favorites.remove(channel.id)) {
        setWorldFavoriteChannelIDs(favorites);
        showToast(t(QStringLiteral("Removed ") + channel.name + QStringLiteral(" from World Favorites"),
            channel.name + QStringLiteral(" Dünya Favorilerinden çıkarıldı")));
    } else {
        favorites.insert(channel.id);
        setWorldFavoriteChannelIDs(favorites);
        showToast(t(QStringLiteral("★ Added ") + channel.name + QStringLiteral(" to World Favorites"),
            QStringLiteral("★ ") + channel.name + QStringLiteral(" Dünya Favorilerine eklendi")));
    }
    persistLibrary(0.25);
    recomputeWorldFilteredChannels();
}

bool NimbTVViewModel::isWorldChannelPinnedInActiveProfile(const WorldIPTVChannel &channel) const
{
    return pinnedCopy(activeProfile(), channel).has_value();
}

bool NimbTVViewModel::isActiveWorldChannelPinned() const
{
    return m_activeWorldChannel && isWorldChannelPinnedInActiveProfile(*m_activeWorldChannel);
}

// Gives back the ID of the profile's copy, whether it was there before or is added now, and an
// empty value when there is no profile to write to or the channel cannot be converted. A second
// pin adds no duplicate, because pinnedCopy is asked first; autoTune then decides between tuning
// that copy and a toast.
std::optional<QUuid> NimbTVViewModel::pinWorldChannelToActiveProfile(const WorldIPTVChannel &channel, bool autoTune)
{
    const TVProfile profile = activeProfile();
    if (const auto copy = pinnedCopy(profile, channel)) {
        if (autoTune)
            tuneChannel(copy->id);
        else
            showToast(t(channel.name + QStringLiteral(" is already in ") + profile.name + u'.',
                channel.name + QStringLiteral(" zaten ") + profile.name + QStringLiteral(" profilinde.")));
        return copy->id;
    }
    if (m_profiles.isEmpty())
        return std::nullopt;
    std::optional<QUuid> added;
    // added is filled inside the callback and so also tells whether a channel was really appended.
    // The new channel's number is the size plus one: after 12 channels it is 13.
    writeBackActiveProfile([&](TVProfile &p) {
        if (const auto converted = WorldIPTVConversion::toTVChannel(channel, p.channels.size() + 1, m_language)) {
            p.channels.append(*converted);
            added = converted->id;
        }
    });
    if (!added)
        return std::nullopt;
    const QString flag = WorldIPTVCountryHelper::flag(channel.countryCode);
    showToast(t(QStringLiteral("Pinned ") + flag + u' ' + channel.name + QStringLiteral(" to ") + profile.name,
        flag + u' ' + channel.name + QStringLiteral(" · ") + profile.name + QStringLiteral(" profiline eklendi")));
    if (autoTune)
        tuneChannel(*added);
    return added;
}

void NimbTVViewModel::sendWorldChannelToMultiview(const WorldIPTVChannel &channel)
{
    // Tiles are assigned by the ID of a profile channel, so the world channels must be pinned
    // first. The one on the stage is pinned too, unless it is the same channel or already has a
    // copy.
    if (m_activeWorldChannel && m_activeWorldChannel->id != channel.id
        && !isWorldChannelPinnedInActiveProfile(*m_activeWorldChannel))
        pinWorldChannelToActiveProfile(*m_activeWorldChannel, false);
    const auto pinned = pinWorldChannelToActiveProfile(channel, false);
    if (!pinned)
        return;
    if (m_multiview->multiviewLayout() != MultiviewLayout::single) {
        std::optional<int> target;
        // Tile IDs start at 1: the dual layout shows tile 1, otherwise tiles 1 to 3 count. Only a
        // visible tile without a channel qualifies, so hidden tiles are passed over.
        const int visibleSecondary = m_multiview->multiviewLayout() == MultiviewLayout::dual ? 1 : 3;
        for (TVSlotPlayer *slot : m_multiview->multiviewSlots()) {
            if (slot->id() >= 1 && slot->id() <= visibleSecondary && !slot->channelID()) {
                target = slot->id();
                break;
            }
        }
        if (!target) {
            if (m_multiview->multiviewLayout() == MultiviewLayout::dual) {
                // With tile 1 taken the layout grows to quad and the channel goes to tile 2, so
                // nothing on screen is replaced.
                m_multiview->setMultiviewLayout(MultiviewLayout::quad);
                target = 2;
            } else {
                // No free tile: the focused tile is replaced, or tile 1 when the focus is below 1.
                target = m_multiview->focusedSlotIndex() >= 1 ? m_multiview->focusedSlotIndex() : 1;
            }
        }
        m_multiview->assignChannel(*pinned, *target, 0, false);
        m_multiview->focusMultiviewSlot(*target);
    } else {
        const TVProfile profile = activeProfile();
        // A profile with no active channel gets its first other channel tuned, so that the stage
        // shows something beside the new tile; the pinned one is skipped because it goes to tile
        // 1.
        if (!profile.activeChannelID) {
            for (const TVChannel &c : profile.channels) {
                if (c.id != *pinned) {
                    tuneChannel(c.id);
                    break;
                }
            }
        }
        m_multiview->setMultiviewLayout(MultiviewLayout::dual);
        m_multiview->assignChannel(*pinned, 1, 0, false);
        m_multiview->focusMultiviewSlot(1);
    }
    m_chrome->setWorldAtlasVisible(false);
}

QString NimbTVViewModel::worldFilterProfileName() const
{
    // Favourites win over the other filters. Otherwise a known country replaces the general name
    // and a category is appended after a dot, so an unknown country code with a category still
    // gives the general name followed by the category.
    if (m_worldFilter.favoritesOnly)
        return t(QStringLiteral("★ World Favorites"), QStringLiteral("★ Dünya Favorileri"));
    QString base = t(QStringLiteral("🌍 World TV"), QStringLiteral("🌍 Dünya TV"));
    if (m_worldFilter.countryCode && !m_worldFilter.countryCode->isEmpty()) {
        const QString code = m_worldFilter.countryCode->toUpper();
        if (const auto it = m_worldCountriesByCode.constFind(code); it != m_worldCountriesByCode.cend())
            base = it->flag + u' ' + WorldIPTVCountryHelper::localizedName(code, it->name, m_language);
    }
    if (m_worldFilter.categoryID && !m_worldFilter.categoryID->isEmpty())
        return base + QStringLiteral(" · ")
            + WorldIPTVCategory::localizedName(*m_worldFilter.categoryID, std::nullopt, m_language);
    return base;
}

void NimbTVViewModel::createProfileFromCurrentWorldFilter()
{
    if (m_worldFilteredCache.isEmpty()) {
        showToast(t(QStringLiteral("No matching World IPTV channels to pack."),
                      QStringLiteral("Profil oluşturulacak eşleşen kanal yok.")),
            true);
        return;
    }
    const QString name = worldFilterProfileName();
    QList<TVChannel> channels;
    // A filter with 1,200 matches gives a profile built from the first 500.
    const qsizetype taken = std::min(m_worldFilteredCache.size(), profileFromFilterLimit);
    for (qsizetype i = 0; i < taken; ++i) {
        if (const auto converted = WorldIPTVConversion::toTVChannel(m_worldFilteredCache.at(i), i + 1, m_language))
            channels.append(*converted);
    }
    if (channels.isEmpty())
        return;
    TVProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.iconName = QStringLiteral("globe");
    profile.accentHex = QStringLiteral("#38E8FF");
    profile.channels = channels;
    // Kept as converted: a channel that gave nothing leaves its number unused.
    auto profiles = m_profiles;
    profiles.append(profile);
    setProfiles(profiles);

    // Leaving a PIN-locked profile needs its PIN: the new profile is kept, and
    // the user switches to it through the profile switch.
    const bool locked = !m_profiles.isEmpty() && activeProfile().isPINProtected() && profiles.size() > 1;
    // profiles.size() counts the new one, so a library that was empty has size 1 and its first
    // profile becomes active at once.
    if (!locked) {
        setActiveProfileID(profile.id);
        setSelectedCategoryGroup(std::nullopt);
        setActiveWorldChannel(std::nullopt);
    }
    persistLibrary(0.25);
    m_chrome->setWorldAtlasVisible(false);
    setSelectedSidebarTab(TVSidebarTab::channels);
    setChannelsViewScope(TVChannelsViewScope::myList);
    const QString count = QString::number(channels.size());
    showToast(t(QStringLiteral("Created profile \"") + name + QStringLiteral("\" with ") + count
            + QStringLiteral(" live IPTV channels"),
        u'"' + name + QStringLiteral("\" profili ") + count + QStringLiteral(" canlı IPTV kanalıyla oluşturuldu")));
    // The channel belongs to the new profile, which is not the active one when locked.
    // channels.first() is valid here because an empty conversion returned earlier.
    if (!locked)
        tuneChannel(channels.first().id);
}

std::optional<XMLTVChannelSchedule> NimbTVViewModel::xmltvScheduleForActiveBroadcast() const
{
    if (m_xmltvScheduleIndex.isEmpty())
        return std::nullopt;
    // The index is copied entry by entry into the parser's type on every call, so the cost grows
    // with the size of the guide.
    XMLTVGuideIndex index;
    index.reserve(m_xmltvScheduleIndex.size());
    for (auto it = m_xmltvScheduleIndex.cbegin(); it != m_xmltvScheduleIndex.cend(); ++it)
        index.insert(it.key(), it.value());
    // A world channel on the stage wins over the profile's channel; its ID serves as the guide ID.
    if (m_activeWorldChannel)
        return XMLTVParser::schedule(m_activeWorldChannel->id, m_activeWorldChannel->name, index, now());
    if (const auto channel = activeChannel())
        return XMLTVParser::schedule(channel->epgChannelID, channel->name, index, now());
    return std::nullopt;
}
