// Multiview slot operations. The dual and quad layouts arrive with multiview;
// until then the layout stays single, no secondary slot exists and these are
// never reached from the channel operations.

#include "NimbTVViewModel.h"

#include "TVSlotPlayer.h"

void NimbTVViewModel::assignChannel(const QUuid &, int, int, bool)
{
    // Filled in with multiview.
}

void NimbTVViewModel::assignWorldChannel(const WorldIPTVChannel &channel, int toSlotIndex, int streamIndex,
                                         bool useHTTPFallback)
{
    if (toSlotIndex == 0)
        tuneWorldChannel(channel, streamIndex, useHTTPFallback, 0);
    // Secondary slots are filled in with multiview.
}

void NimbTVViewModel::focusMultiviewSlot(int slotIndex)
{
    const int lastVisible = m_multiviewLayout == MultiviewLayout::quad   ? 3
                            : m_multiviewLayout == MultiviewLayout::dual ? 1
                                                                         : 0;
    const int index = std::clamp(slotIndex, 0, lastVisible);
    setFocusedSlotIndex(index);
    for (int i = 0; i <= lastVisible; ++i) {
        if (TVSlotPlayer *slot = slotPlayer(i))
            slot->setMuted(i != index);
    }
}

void NimbTVViewModel::zapMultiviewSlot(int, int)
{
    // Filled in with multiview.
}

TVSlotPlayer *NimbTVViewModel::slotPlayer(int slotIndex) const
{
    if (slotIndex == 0)
        return m_primarySlot;
    for (TVSlotPlayer *slot : m_multiviewSlots) {
        if (slot->id() == slotIndex)
            return slot;
    }
    return nullptr;
}

QList<TVSlotPlayer *> NimbTVViewModel::visibleMultiviewSlots() const
{
    QList<TVSlotPlayer *> players{m_primarySlot};
    const qsizetype secondary = m_multiviewLayout == MultiviewLayout::quad   ? 3
                                : m_multiviewLayout == MultiviewLayout::dual ? 1
                                                                             : 0;
    players += m_multiviewSlots.mid(0, secondary);
    return players;
}

TVSlotPlayer *NimbTVViewModel::focusedPlayerSlot() const
{
    if (m_focusedSlotIndex == 0)
        return m_primarySlot;
    for (TVSlotPlayer *slot : m_multiviewSlots) {
        if (slot->id() == m_focusedSlotIndex)
            return slot;
    }
    return m_primarySlot;
}
