// The saved mosaic walls: saving the wall on screen under a name, launching a
// saved one (in its profile, asking its PIN where the profile being left is
// locked) and deleting one for undo.

#include "TVMultiviewController.h"

#include "NimbText.h"
#include "TVGuideHelper.h"

#include <QPointer>

// ---------------------------------------------------------------------------
// Mosaic presets

void TVMultiviewController::saveCurrentMultiviewAsPreset(const QString &name)
{
    // A name made up only of white space is ignored without a message.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // The ids are collected in slot order, the main player first, and each once. A tile whose
    // player has no channel id adds nothing, and in the single layout the list stays empty.
    QList<QUuid> ids;
    if (m_multiviewLayout != MultiviewLayout::single) {
        for (TVSlotPlayer *slot : visibleMultiviewSlots()) {
            if (const auto id = slot->channelID(); id && !ids.contains(*id))
                ids.append(*id);
        }
    }
    // A wall with fewer than two such ids is not saved as it stands: the partial list is thrown
    // away and the first channels of the profile take its place. A dual wall with one id and one
    // tile without an id is therefore saved with the profile's first channels.
    if (ids.size() < 2) {
        ids.clear();
        for (const TVChannel &channel : activeProfile().channels.mid(0, MultiviewMosaicPreset::maximumChannels))
            ids.append(channel.id);
    }
    if (ids.size() < 2) {
        emit toastRequested(t(QStringLiteral("Add at least 2 channels to save a Multiview Mosaic preset."),
                              QStringLiteral("Mozaik preset kaydetmek için en az 2 kanal ekleyin.")),
                            true);
        return;
    }
    // The layout on screen is kept. From the single layout it follows the number of ids: four or
    // more give quad, two or three give dual.
    const MultiviewLayout layout = m_multiviewLayout != MultiviewLayout::single ? m_multiviewLayout
        : ids.size() >= 4                                                       ? MultiviewLayout::quad
                                                                                : MultiviewLayout::dual;
    // The accent depends on how many presets exist before this one is added: with three saved, the
    // helper is asked for number 5.
    const QString accent = TVGuideHelper::accentHex(m_mosaicPresets.size() + 2);
    auto presets = m_mosaicPresets;
    presets.append(MultiviewMosaicPreset::make(QUuid::createUuid(), trimmed, layout, ids, accent));
    setMosaicPresets(presets);
    // Emitted here and on deletion, but not by setMosaicPresets, so a listener can tell an edit
    // from a list that was merely set.
    emit mosaicPresetsEdited();
    const QString label = layoutLabel(layout);
    // Both values go into one arg call, which fills the places in a single pass. With two chained
    // calls a name containing "%2" would be altered by the second.
    emit toastRequested(nimbText(QStringLiteral("Saved Mosaic \"%1\" (%2)").arg(trimmed, label),
                                 QStringLiteral("\"%1\" Mozaiği kaydedildi (%2)").arg(trimmed, label), m_language),
                        false);
}

void TVMultiviewController::launchMosaicPreset(const MultiviewMosaicPreset &preset)
{
    // Gives the preset's channels that the profile still has, in the preset's order, which later
    // decides who gets the stage and who gets which tile.
    const auto presentIn = [&](const TVProfile &profile) {
        QList<QUuid> found;
        for (const QUuid &id : preset.channelIDs) {
            if (std::any_of(
                    profile.channels.cbegin(), profile.channels.cend(), [&](const TVChannel &c) { return c.id == id; }))
                found.append(id);
        }
        return found;
    };
    QList<QUuid> ids = presentIn(activeProfile());
    // Other profiles are searched only when the active one has none of the channels. A single
    // match keeps the launch in this profile, where it then ends with the message below.
    if (ids.isEmpty()) {
        // The preset's channels live in another profile: it becomes the active one.
        const QList<TVProfile> profiles = m_in.profiles ? m_in.profiles() : QList<TVProfile>();
        // The first profile holding at least one of the channels is taken, in the order of the
        // list.
        for (const TVProfile &profile : profiles) {
            const QList<QUuid> found = presentIn(profile);
            if (!found.isEmpty()) {
                // Leaving a locked profile asks for its PIN first.
                QPointer<TVMultiviewController> self(this);
                // The launch starts over once the switch has gone through, and then finds the
                // channels in the new active profile. The callback may run much later, so it holds
                // a guarded pointer to the controller and its own copy of the preset, whose
                // reference may no longer be valid by then.
                if (m_in.switchProfileThen)
                    m_in.switchProfileThen(profile.id, [self, preset] {
                        if (self)
                            self->launchMosaicPreset(preset);
                    });
                return;
            }
        }
    }
    if (ids.size() < 2) {
        emit toastRequested(
            nimbText(QStringLiteral("Channels for \"%1\" are no longer in this profile.").arg(preset.name),
                     QStringLiteral("\"%1\" mozaiğindeki kanallar artık bu profilde değil.").arg(preset.name),
                     m_language),
            true);
        return;
    }
    // The first channel is requested for the stage before the layout opens, so that filling the
    // tiles can already take it into account and need not pick another for an empty stage.
    emit channelTuneRequested(ids.first(), false);
    // A quad preset is opened as dual when only two of its channels are left.
    const bool quad = preset.layout == MultiviewLayout::quad && ids.size() > 2;
    const MultiviewLayout layout = quad ? MultiviewLayout::quad : MultiviewLayout::dual;
    setMultiviewLayout(layout);
    // One channel is already on the stage. With five ids a quad wall takes three more and a dual
    // wall one; with three ids a quad wall takes two.
    const qsizetype extra = std::min<qsizetype>(ids.size() - 1, quad ? 3 : 1);
    // setMultiviewLayout has already filled free tiles with its own choice, so the preset's
    // channels must be assigned after it to replace them. In a quad wall with three ids, slot 3
    // keeps what the filling gave it.
    for (qsizetype i = 0; i < extra; ++i)
        assignChannel(ids.at(i + 1), int(i + 1), 0, false);
    // setMultiviewLayout keeps an earlier focus where it can, so the sound is moved to the stage
    // explicitly.
    focusMultiviewSlot(0);
    const QString label = layoutLabel(layout);
    emit toastRequested(nimbText(QStringLiteral("Mosaic Wall: %1 (%2)").arg(preset.name, label),
                                 QStringLiteral("Mozaik Duvar: %1 (%2)").arg(preset.name, label), m_language),
                        false);
}

void TVMultiviewController::launchMosaicPresetID(const QUuid &id)
{
    for (const MultiviewMosaicPreset &preset : std::as_const(m_mosaicPresets)) {
        if (preset.id == id) {
            launchMosaicPreset(preset);
            return;
        }
    }
}

void TVMultiviewController::deleteMosaicPreset(const QUuid &id)
{
    const auto found = std::find_if(
        m_mosaicPresets.cbegin(), m_mosaicPresets.cend(), [&](const MultiviewMosaicPreset &p) { return p.id == id; });
    if (found == m_mosaicPresets.cend())
        return;
    // Position and preset are copied before the list is replaced, because the iterator points into
    // the old list. Both go out with mosaicPresetDeleted, so that an undo can put the preset back
    // in its old place.
    const qint64 index = found - m_mosaicPresets.cbegin();
    const MultiviewMosaicPreset preset = *found;
    auto presets = m_mosaicPresets;
    presets.removeAt(index);
    setMosaicPresets(presets);
    emit mosaicPresetsEdited();
    emit mosaicPresetDeleted(index, preset);
}
