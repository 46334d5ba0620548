/*
 * Follows one slot player at a time and reads its programme on demand, so the title and creator
 * are never stored here.
 */
#include "MultiviewTileRadioUIState.h"

#include "TVChannel.h"
#include "TVSlotPlayer.h"


MultiviewTileRadioUIState::MultiviewTileRadioUIState(QObject *parent) : QObject(parent) {}

QObject *MultiviewTileRadioUIState::slotObject() const { return m_slot.data(); }

void MultiviewTileRadioUIState::setSlotObject(QObject *object)
{
    auto *slot = qobject_cast<TVSlotPlayer *>(object);
    if (slot == m_slot)
        return;
    // Without this the previous player would go on announcing programme changes for a card that no
    // longer shows it.
    disconnect(m_watch);
    m_slot = slot;
    if (slot)
        m_watch = connect(slot, &TVSlotPlayer::programChanged, this, &MultiviewTileRadioUIState::programChanged);
    emit slotChanged();
    emit programChanged();
}

QString MultiviewTileRadioUIState::programTitle() const
{
    const auto program = m_slot ? m_slot->program() : std::nullopt;
    return program ? program->title : QString();
}

QString MultiviewTileRadioUIState::programCreator() const
{
    const auto program = m_slot ? m_slot->program() : std::nullopt;
    return program ? program->creator : QString();
}

QString MultiviewTileRadioUIState::channelNumberText(const QVariantMap &channel)
{
    bool ok = false;
    const qint64 number = channel.value(QStringLiteral("channelNumber")).toLongLong(&ok);
    if (!ok || number < 1)
        return {};
    // A blank channel is filled only to borrow formattedNumber: 7 gives "07", while 0 or a missing
    // number has already returned empty.
    TVChannel numbered;
    numbered.channelNumber = number;
    return numbered.formattedNumber();
}
