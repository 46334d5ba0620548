// Frame capture of the slot with the focus and the playback rate of the main
// stage.

#include "TVStageController.h"
#include "TVStageRules.h"

#include "NimbText.h"

#include <QFileInfo>

#include <array>

// Names and saves a still frame from the focused slot, and reads or changes the playback rate of
// the primary slot. The capture label comes from the first source that has one: the active world
// channel, the profile channel, the programme, then a fixed name. Capturing runs as a detached
// coroutine that reports its result in a toast. Stepping and cycling only work out a new rate and
// pass it to setPlaybackRate, which decides whether the stream may change speed.
QString TVStageController::captureLabel() const
{
    if (m_activeWorldChannel)
        return m_activeWorldChannel->name;
    if (const auto channel = activeChannel())
        return channel->name;
    if (const auto program = activeProgram())
        return program->title;
    return QStringLiteral("NimbTV");
}

void TVStageController::captureCurrentFramePNG()
{
    TVSlotPlayer *slot = m_in.focusedSlot();
    // A focused multiview tile is labelled with its own channel.
    QString label = captureLabel();
    if (slot != m_primarySlot) {
        const int index = slot->id();
        const TVSlotWorldChannelMap tiles = m_in.slotWorldChannels();
        // Tiles showing a world channel are found by slot id first; otherwise the slot's channel
        // id is looked up in the active profile. If neither matches, the main stage's label stays.
        if (const auto it = tiles.constFind(index); it != tiles.cend())
            label = it->name;
        else if (const auto id = slot->channelID()) {
            for (const TVChannel &channel : m_in.activeProfile().channels) {
                if (channel.id == *id) {
                    label = channel.name;
                    break;
                }
            }
        }
    }
    // The lambda captures nothing and takes its data as parameters, because a coroutine copies
    // parameters into its frame while captures would die with the lambda object.
    auto run = [](QPointer<TVStageController> self, QPointer<TVSlotPlayer> slot, QString label) -> QCoro::Task<void> {
        std::optional<QUrl> file;
        try {
            if (slot) {
                auto capture = slot->captureFramePNGAsync(label);
                file = co_await capture;
            }
        } catch (...) {
            file.reset();
        }
        // The controller may have been destroyed while the capture was suspended.
        if (!self)
            co_return;
        // A vanished slot, a thrown error and an empty result all end here.
        if (!file) {
            self->toast(self->t(QStringLiteral("Play a video first to capture a frame."),
                            QStringLiteral("Kare yakalamak için önce bir video oynatın.")),
                true);
            co_return;
        }
        const QString name = QFileInfo(file->toLocalFile()).fileName();
        self->toast(
            self->t(QStringLiteral("Frame saved: ") + name, QStringLiteral("Ekran görüntüsü kaydedildi: ") + name));
    };
    run(QPointer<TVStageController>(this), QPointer<TVSlotPlayer>(slot), label);
}


QString TVStageController::formattedPlaybackSpeed() const
{
    return TVStageRules::formatPlaybackRate(m_primarySlot->playbackRate());
}

void TVStageController::setPlaybackRate(double rate)
{
    TVSlotPlayer *slot = m_primarySlot;
    const bool allowed = !slot->isLiveStream() || (slot->isTimeshiftPlayback() && slot->clock()->isBehindLive());
    if (!allowed) {
        toast(t(QStringLiteral("Rewind live TV first or play VOD to adjust playback speed."),
            QStringLiteral("Oynatma hızı için önce canlı yayını geri sarın veya VOD oynatın.")));
        return;
    }
    slot->setPlaybackRate(float(rate));
    // The text is read back from the slot, so the toast shows the rate the slot reports, not the
    // one requested.
    const QString speed = formattedPlaybackSpeed();
    toast(t(QStringLiteral("Speed: ") + speed, QStringLiteral("Oynatma Hızı: ") + speed));
}

void TVStageController::stepPlaybackRate(double delta)
{
    setPlaybackRate(double(m_primarySlot->playbackRate()) + delta);
}

void TVStageController::cyclePlaybackRate()
{
    static constexpr std::array<double, 4> cycle { 1.0, 1.25, 1.5, 2.0 };
    // The 0.05 margin keeps a rate just under a step from choosing that step again: 1.25 becomes
    // 1.3 and picks 1.5, while 2.0 becomes 2.05, finds nothing larger and wraps to 1.0.
    const double current = double(m_primarySlot->playbackRate()) + 0.05;
    double next = 1.0;
    for (const double rate : cycle) {
        if (rate > current) {
            next = rate;
            break;
        }
    }
    setPlaybackRate(next);
}
