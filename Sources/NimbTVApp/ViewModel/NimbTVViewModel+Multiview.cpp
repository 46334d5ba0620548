// Multiview slot operations. The dual and quad layouts arrive with multiview;
// until then the layout stays single, no secondary slot exists and these are
// never reached from the channel operations.

#include "NimbTVViewModel.h"

#include "TVSlotPlayer.h"

void NimbTVViewModel::assignChannel(const QUuid &, int, int, bool)
{
    // Filled in with multiview.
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
