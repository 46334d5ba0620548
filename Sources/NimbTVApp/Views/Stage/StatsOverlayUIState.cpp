/*
 * Keeps the figures of a stats overlay current by polling and turns them into label and value
 * rows. Activation reads once and starts a repeating timer; each read copies the focused player's
 * snapshot and emits rowsChanged, after which rows() builds the texts from that copy. Language and
 * audio processing are not part of the copy but are asked of the view model whenever rows() runs,
 * so their signals only need to announce rowsChanged. The formatting is in static functions that
 * work from their arguments alone.
 */
#include "StatsOverlayUIState.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVStageRules.h"
#include "NimbText.h"
#include "TVAudioProcessor.h"
#include "TVChromeUIState.h"
#include "TVServicesController.h"
#include "TVMultiviewController.h"

#include <QTimer>
#include <QVariantMap>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {
// Shared by all instances in the process; it grows only when a focused player was found and read,
// so ticks without a player leave it as it is.
std::atomic<int> g_snapshotReads{0};
}

int StatsOverlayUIState::snapshotReads()
{
    return g_snapshotReads.load();
}

StatsOverlayUIState::StatsOverlayUIState(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // The timer is only configured here; setActive starts and stops it.
    m_timer->setInterval(pollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &StatsOverlayUIState::read);
}

void StatsOverlayUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

// When relink reports no change, nothing is connected or emitted. Otherwise the new connections
// are handed to the link, so that they belong to this view model and not to the next one.
void StatsOverlayUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        m_link.keep(connect(viewModel, &NimbTVViewModel::languageChanged, this, &StatsOverlayUIState::rowsChanged));
        m_link.keep(connect(viewModel->services(), &TVServicesController::settingsChanged, this,
                            &StatsOverlayUIState::rowsChanged));
    }
    emit viewModelChanged();
    // An overlay already on screen reads the new model's player now instead of showing the old
    // figures until the next tick.
    if (m_active)
        read();
    // Emitted even if read() has just done so: read() stays silent without a model or focused
    // player, yet language and processing state may differ with the new model.
    emit rowsChanged();
}

void StatsOverlayUIState::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        // The timer first fires a full interval after its start, so without this read the overlay
        // would open with old figures for a second.
        read();
        m_timer->start();
    } else {
        m_timer->stop();
    }
    emit activeChanged();
}

void StatsOverlayUIState::read()
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return;
    // The player is looked up on each read and not stored, so a change of focus is followed by the
    // next tick. With no focused player the last snapshot stays and no signal is sent.
    if (TVSlotPlayer *player = vm->multiview()->focusedPlayerSlot()) {
        m_stats = player->readTelemetrySnapshot();
        ++g_snapshotReads;
        emit rowsChanged();
    }
}

void StatsOverlayUIState::close()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->chrome()->setStatsVisible(false);
}

NimbLanguage StatsOverlayUIState::language() const
{
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

QString StatsOverlayUIState::title() const
{
    return nimbText(u"Broadcast Telemetry"_s, u"Yayın Telemetrisi (Stats)"_s, language());
}

QVariantList StatsOverlayUIState::rows() const
{
    const bool processing = viewModel() && isAudioProcessingActive(viewModel()->currentAudioDSPConfig());
    return rowsFor(m_stats, processing, language());
}

// Prefers the indicated rate and adds the observed one: 5.2 and 3.14 read "5.20 Mbps (net 3.1)".
// With 0 and 3.14 it reads "3.14 Mbps", and with neither above zero a dash.
QString StatsOverlayUIState::bitrateText(double indicatedMbps, double observedMbps)
{
    if (indicatedMbps > 0)
        return QString::asprintf("%.2f Mbps (net %.1f)", indicatedMbps, observedMbps);
    if (observedMbps > 0)
        return QString::asprintf("%.2f Mbps", observedMbps);
    return u"—"_s;
}

bool StatsOverlayUIState::isAudioProcessingActive(const TVAudioDSPConfig &config)
{
    return !config.isNeutral();
}

// The order of the entries is the order of the rows. An fps of zero or less counts as unknown and
// shows a dash, while the buffer and dropped frames are printed even at zero.
QVariantList StatsOverlayUIState::rowsFor(const TVStreamTelemetrySnapshot &stats, bool audioProcessingActive,
                                          NimbLanguage language)
{
    const auto row = [](const QString &label, const QString &value) {
        return QVariantMap{{u"label"_s, label}, {u"value"_s, value}};
    };
    const auto text = [language](const QString &en, const QString &tr) { return nimbText(en, tr, language); };
    return {
        row(text(u"Resolution"_s, u"Çözünürlük"_s), stats.resolution),
        row(u"FPS"_s, stats.fps > 0 ? QString::asprintf("%.1f fps", stats.fps) : u"—"_s),
        row(text(u"Stream"_s, u"Akış"_s), stats.streamKind),
        row(text(u"Bitrate"_s, u"Bit Hızı"_s), bitrateText(stats.indicatedBitrateMbps, stats.observedBitrateMbps)),
        row(text(u"Buffer"_s, u"Tampon"_s), QString::asprintf("%.1f s", stats.bufferAheadSeconds)),
        row(text(u"Dropped Frames"_s, u"Düşen Kare"_s), QString::number(stats.droppedFrames)),
        // As the control bar writes rates: 1.25 reads 1.25×, not a rounded 1.2×.
        row(text(u"Speed"_s, u"Hız"_s), TVStageRules::formatPlaybackRate(stats.playbackRate)),
        row(u"Audio DSP"_s, audioProcessingActive ? text(u"Active (Norm/Night)"_s, u"Aktif (Denge/Gece)"_s)
                                                  : text(u"Native Bypass"_s, u"Doğrudan (Sıfır Yük)"_s)),
    };
}
