// Frame capture of the slot with the focus and the playback rate of the main
// stage.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"

#include "NimbText.h"

#include <QFileInfo>

#include <array>

// Saves a frame of the focused slot under a fitting label, and reads and changes the playback rate
// of the primary slot. A capture picks its label first, then runs as a detached coroutine that
// reports the outcome in a toast. Stepping and cycling the rate both end in setPlaybackRate, so
// its test for live streams covers them too.
QString NimbTVViewModel::captureLabel() const
{
    if (m_activeWorldChannel)
        return m_activeWorldChannel->name;
    if (const auto channel = activeChannel())
        return channel->name;
    if (const auto program = activeProgram())
        return program->title;
    return QStringLiteral("NimbTV");
}

void NimbTVViewModel::captureCurrentFramePNG()
{
    TVSlotPlayer *slot = m_multiview->focusedPlayerSlot();
    // A focused multiview tile is labelled with its own channel.
    QString label = captureLabel();
    // For a tile the world channel at its index is tried first, then the profile channel with its
    // id. If neither is found, the label of the main stage stays.
    if (slot != m_primarySlot) {
        const int index = slot->id();
        if (const auto it = m_multiview->multiviewWorldChannels().constFind(index); it != m_multiview->multiviewWorldChannels().cend())
            label = it->name;
        else if (const auto id = slot->channelID()) {
            for (const TVChannel &channel : m_library->activeProfile().channels) {
                if (channel.id == *id) {
                    label = channel.name;
                    break;
                }
            }
        }
    }
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine's frame. Captures would belong to the local run object, which is gone once
    // this method returns while the capture may still be waiting.
    auto run = [](QPointer<NimbTVViewModel> self, QPointer<TVSlotPlayer> slot, QString label) -> QCoro::Task<void> {
        std::optional<QUrl> file;
        try {
            if (slot) {
                auto capture = slot->captureFramePNGAsync(label);
                file = co_await capture;
            }
        } catch (...) {
            // A capture that throws ends like one without a frame, with the same error toast.
            file.reset();
        }
        // The view model may have gone while the capture was awaited.
        if (!self)
            co_return;
        if (!file) {
            self->showToast(self->t(QStringLiteral("Play a video first to capture a frame."),
                                QStringLiteral("Kare yakalamak için önce bir video oynatın.")),
                true);
            co_return;
        }
        const QString name = QFileInfo(file->toLocalFile()).fileName();
        self->showToast(
            self->t(QStringLiteral("Frame saved: ") + name, QStringLiteral("Ekran görüntüsü kaydedildi: ") + name));
    };
    run(QPointer<NimbTVViewModel>(this), QPointer<TVSlotPlayer>(slot), label);
}

QString NimbTVViewModel::formatPlaybackRate(float rate)
{
    QString text = QString::number(double(rate), 'f', 2);
    // 1.50 becomes "1.5" and 2.00 becomes "2". Testing for the point ends the loop once it is cut,
    // so 10.00 gives "10" and does not lose its own zero.
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text + QStringLiteral("×");
}

QString NimbTVViewModel::formattedPlaybackSpeed() const
{
    return formatPlaybackRate(m_primarySlot->playbackRate());
}

void NimbTVViewModel::setPlaybackRate(double rate)
{
    TVSlotPlayer *slot = m_primarySlot;
    // A live stream has nothing ahead of its live edge to play faster, so it needs timeshift
    // playback that is behind live.
    const bool allowed = !slot->isLiveStream() || (slot->isTimeshiftPlayback() && slot->clock()->isBehindLive());
    if (!allowed) {
        showToast(t(QStringLiteral("Rewind live TV first or play VOD to adjust playback speed."),
            QStringLiteral("Oynatma hızı için önce canlı yayını geri sarın veya VOD oynatın.")));
        return;
    }
    slot->setPlaybackRate(float(rate));
    // Read back from the slot, so the toast shows the rate the slot reports and not the one asked
    // for.
    const QString speed = formattedPlaybackSpeed();
    showToast(t(QStringLiteral("Speed: ") + speed, QStringLiteral("Oynatma Hızı: ") + speed));
}

void NimbTVViewModel::stepPlaybackRate(double delta)
{
    setPlaybackRate(double(m_primarySlot->playbackRate()) + delta);
}

void NimbTVViewModel::cyclePlaybackRate()
{
    static constexpr std::array<double, 4> cycle { 1.0, 1.25, 1.5, 2.0 };
    // The margin makes a rate just under a step count as that step: 1.22 becomes 1.27 and moves on
    // to 1.5, not to 1.25. From 2.0 no step is greater, so next stays 1.0.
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
