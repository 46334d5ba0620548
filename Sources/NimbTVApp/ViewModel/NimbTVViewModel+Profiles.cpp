// Profiles: switch, create (optionally filled from starter topics) and delete
// with an undo record. switchProfile itself asks no PIN; callers that must
// honour a lock go through requestSwitchProfile. Deleting asks the PIN of a
// locked profile being deleted and of a locked active profile first; creating
// one makes it active, so a locked active profile asks its PIN first.

#include "NimbTVViewModel.h"
#include "TVMultiviewController.h"

#include "NimbText.h"
#include "TVChromeUIState.h"

// Makes another profile active and starts a channel of it. An unknown id, or the id that is active
// already, changes nothing and shows no message.
void NimbTVViewModel::switchProfile(const QUuid &id)
{
    const auto it
        = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == id; });
    if (it == m_profiles.cend() || m_activeProfileID == id)
        return;
    // The layout goes back to single while the old profile is still the active one; only then is
    // the id changed.
    if (m_multiview->multiviewLayout() != MultiviewLayout::single)
        m_multiview->setMultiviewLayout(MultiviewLayout::single);
    // This must come before activeProfile() is read below, which would otherwise return the
    // profile being left.
    setActiveProfileID(id);
    // A group picked in the old profile need not exist in the new one, so the filter is cleared.
    setSelectedCategoryGroup(std::nullopt);
    persistLibrary(0.25);

    const TVProfile profile = activeProfile();
    std::optional<QUuid> channelID;
    // The remembered channel counts only if it is still in the profile's list. If it has been
    // removed, the first channel is used instead, and a profile without channels leaves channelID
    // empty.
    if (profile.activeChannelID) {
        for (const TVChannel &channel : profile.channels) {
            if (channel.id == *profile.activeChannelID) {
                channelID = channel.id;
                break;
            }
        }
    }
    if (!channelID && !profile.channels.isEmpty())
        channelID = profile.channels.first().id;
    if (channelID) {
        tuneChannel(*channelID, std::nullopt, false, std::nullopt);
    } else {
        // With no channel to tune, nothing would replace the old profile's picture, so the slot
        // and its overlays are cleared explicitly.
        m_primarySlot->stopAndClear();
        clearProgramOverlays();
    }
    showToast(t(QStringLiteral("Profile: ") + profile.name, QStringLiteral("Profil: ") + profile.name));
}

void NimbTVViewModel::createProfile(const QString &name, const QString &iconName, const QString &accentHex,
    const QList<std::pair<QString, bool>> &initialTopics)
{
    // A name made only of spaces counts as empty: nothing is created and no PIN is asked.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // The new profile becomes the active one: leaving a locked profile needs its PIN.
    QPointer<NimbTVViewModel> self(this);
    // The work is handed over as a callback that may run after a PIN dialog, when the caller's
    // arguments are gone. That is why the name, icon, accent and topics are all captured by value.
    leaveActiveProfileGuarded([self, trimmed, iconName, accentHex, initialTopics] {
        if (!self)
            return;
        TVProfile fields;
        fields.id = QUuid::createUuid();
        fields.name = trimmed;
        fields.iconName = iconName;
        fields.accentHex = accentHex;
        const TVProfile profile = TVProfile::make(fields);
        // The list is changed as a copy and put back whole through setProfiles, as in the other
        // methods here that add or remove a profile.
        auto profiles = self->m_profiles;
        profiles.append(profile);
        self->setProfiles(profiles);
        // The id is set only after the list holds the profile, so the active id does not name a
        // profile that cannot be found.
        self->setActiveProfileID(profile.id);
        self->persistLibrary(0.25);
        // Runs once the new profile is active. Each pair is the text and its live flag. The last
        // argument is true for the first topic alone, so three topics pass true, false, false.
        for (qsizetype i = 0; i < initialTopics.size(); ++i)
            self->addChannels(initialTopics.at(i).first, initialTopics.at(i).second, i == 0);
    });
}

// Does the checks that need no PIN, then asks for the PINs. The removal itself is in
// performDeleteProfile, which runs only from the callback below.
void NimbTVViewModel::deleteProfile(const QUuid &id)
{
    if (m_profiles.size() < 2) {
        showToast(t(QStringLiteral("At least one TV profile is required."),
            QStringLiteral("En az bir TV profili bulunmalıdır.")));
        return;
    }
    const auto it
        = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == id; });
    if (it == m_profiles.cend())
        return;
    // The profile to delete comes first, then the active one if it is another. Deleting B while A
    // is active gives B, A; deleting A itself gives just A, so the same profile is not listed
    // twice.
    QList<QUuid> owners { id };
    if (m_activeProfileID != id)
        owners.append(m_activeProfileID);
    const QString name = it->name;
    QPointer<NimbTVViewModel> self(this);
    // The action is worded twice, in English and in Turkish, because the quoted name stands in a
    // different place in each sentence.
    runAfterPINs(owners, QStringLiteral("delete ") + QLatin1Char('"') + name + QLatin1Char('"'),
        QLatin1Char('"') + name + QStringLiteral("\" profilini silmek"), [self, id] {
            if (self)
                self->performDeleteProfile(id);
        });
}

void NimbTVViewModel::performDeleteProfile(const QUuid &id)
{
    // The profiles may have changed while a PIN was asked: check again.
    if (m_profiles.size() < 2) {
        showToast(t(QStringLiteral("At least one TV profile is required."),
            QStringLiteral("En az bir TV profili bulunmalıdır.")));
        return;
    }
    // A working copy, so that erasing does not touch m_profiles before setProfiles is called.
    auto profiles = m_profiles;
    const auto it = std::find_if(profiles.begin(), profiles.end(), [&](const TVProfile &p) { return p.id == id; });
    if (it == profiles.end())
        return;
    // The position and the profile are taken before erase, which invalidates the iterator. The
    // undo record keeps both: deleting B from A, B, C stores index 1.
    const qsizetype index = std::distance(profiles.begin(), it);
    const TVProfile removed = *it;
    profiles.erase(it);
    // Read before the active id can change below. Later the comparison would no longer tell
    // whether the deleted profile was the active one.
    const bool wasActive = m_activeProfileID == id;
    setProfiles(profiles);
    if (wasActive) {
        // first() always has an element here: at least two profiles were present and one was
        // erased. The reference points into the local list, which is not changed again.
        const TVProfile &next = profiles.first();
        setActiveProfileID(next.id);
        // This takes the next profile's first channel, unlike switchProfile, which prefers the
        // remembered one.
        if (!next.channels.isEmpty()) {
            tuneChannel(next.channels.first().id, std::nullopt, false, std::nullopt);
        } else {
            m_primarySlot->stopAndClear();
            clearProgramOverlays();
        }
    }
    persistLibrary(0.25);
    TVDeleted::Profile item;
    item.index = index;
    item.profile = removed;
    item.wasActive = wasActive;
    recordDeletion(
        TVDeletedItem { item }, removed.name + QStringLiteral(" profile"), removed.name + QStringLiteral(" profili"));
}

// ---------------------------------------------------------------------------
// The world catalog's part in the library

qint64 NimbTVViewModel::healAllProfilesWithCatalog(const WorldIPTVCatalogSnapshot &snapshot)
{
    if (m_profiles.isEmpty())
        return 0;
    // Healing works on a copy, and the member is replaced only if at least one channel changed.
    QList<TVProfile> profiles = m_profiles;
    qint64 total = 0;
    for (TVProfile &profile : profiles) {
        const WorldIPTVHealResult healed
            = WorldIPTVCatalogService::healSavedChannels(profile.channels, snapshot, m_language);
        // A profile with nothing healed keeps its own list. With counts of 2, 0 and 3 the total is
        // 5, and the second profile's channels are left alone.
        if (healed.healedCount >= 1) {
            profile.channels = healed.channels;
            total += healed.healedCount;
        }
    }
    // With nothing healed, neither the profiles are set nor the library saved, so an idle run has
    // no side effects.
    if (total > 0) {
        setProfiles(profiles);
        persistLibrary(0.25);
    }
    return total;
}

// Adds a ready-made profile and, unless the active one is locked, switches to it. The profile must
// have at least one channel, because its first channel is tuned at the end.
void NimbTVViewModel::addProfileFromWorldList(const TVProfile &profile)
{
    auto profiles = m_profiles;
    profiles.append(profile);
    setProfiles(profiles);

    // Leaving a PIN-locked profile needs its PIN: the new profile is kept, and
    // the user switches to it through the profile switch.
    const bool locked = !m_profiles.isEmpty() && activeProfile().isPINProtected() && profiles.size() > 1;
    // The size tested above includes the new profile: in an empty library it is 1, so the new
    // profile becomes active without a PIN question. activeProfile() was still the old profile
    // there, as the id changes only here.
    if (!locked) {
        setActiveProfileID(profile.id);
        setSelectedCategoryGroup(std::nullopt);
        setActiveWorldChannel(std::nullopt);
    }
    // Saved in both cases, since the profile was added even if it did not become active.
    persistLibrary(0.25);
    m_chrome->setWorldAtlasVisible(false);
    setSelectedSidebarTab(TVSidebarTab::channels);
    setChannelsViewScope(TVChannelsViewScope::myList);
    const QString count = QString::number(profile.channels.size());
    showToast(t(QStringLiteral("Created profile \"") + profile.name + QStringLiteral("\" with ") + count
            + QStringLiteral(" live IPTV channels"),
        u'"' + profile.name + QStringLiteral("\" profili ") + count + QStringLiteral(" canlı IPTV kanalıyla oluşturuldu")));
    // Under a lock the old profile stays active, so whatever it is playing goes on.
    if (!locked)
        tuneChannel(profile.channels.first().id);
}
