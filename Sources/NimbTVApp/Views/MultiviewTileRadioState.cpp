/*
 * Gives a tile the programme title, creator and channel number as plain strings. The two texts are
 * read from the slot player on every call and nothing is cached, so a new slot or its
 * programChanged signal is enough to bring bindings up to date.
 */
#include "MultiviewTileRadioState.h"

#include "TVChannel.h"
#include "TVSlotPlayer.h"


MultiviewTileRadioState::MultiviewTileRadioState(QObject *parent) : QObject(parent) {}

QObject *MultiviewTileRadioState::slotObject() const { return m_slot.data(); }

void MultiviewTileRadioState::setSlotObject(QObject *object)
{
    auto *slot = qobject_cast<TVSlotPlayer *>(object);
    if (slot == m_slot)
        return;
    // The old slot's connection goes first; otherwise that player would still announce programmes
    // for a tile that no longer shows it.
    disconnect(m_watch);
    m_slot = slot;
    if (slot)
        m_watch = connect(slot, &TVSlotPlayer::programChanged, this, &MultiviewTileRadioState::programChanged);
    emit slotChanged();
    // A new slot means other texts at once, before the player itself reports any change.
    emit programChanged();
}

QString MultiviewTileRadioState::programTitle() const
{
    const auto program = m_slot ? m_slot->program() : std::nullopt;
    return program ? program->title : QString();
}

QString MultiviewTileRadioState::programCreator() const
{
    const auto program = m_slot ? m_slot->program() : std::nullopt;
    return program ? program->creator : QString();
}

QString MultiviewTileRadioState::channelNumberText(const QVariantMap &channel)
{
    bool ok = false;
    const qint64 number = channel.value(QStringLiteral("channelNumber")).toLongLong(&ok);
    // A missing or non-numeric value leaves ok false; zero and negatives give an empty string too.
    if (!ok || number < 1)
        return {};
    TVChannel numbered;
    numbered.channelNumber = number;
    return numbered.formattedNumber();
}
