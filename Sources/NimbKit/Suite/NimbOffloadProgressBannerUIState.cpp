/*
 * Turns a progress record and two host callbacks into the strings, tints and step pills that a
 * view binds to. setProgress() and the two action setters store their input and then call
 * refresh(), which recomputes the derived members and emits contentChanged at its end. The spinner
 * and fraction getters read m_progress directly, so they rely on that same signal. Compact mode
 * takes no part in refresh() and has a signal of its own.
 */
#include "NimbOffloadProgressBannerUIState.h"

#include "NimbByteFormatter.h"

#include <algorithm>
#include <cmath>

NimbOffloadProgressBannerUIState::NimbOffloadProgressBannerUIState(QObject *parent)
    : NimbSuiteViewState(parent)
{
    // Gives the getters values from a default record before the host sets anything. Inside a
    // constructor the virtual call resolves to this class's own refresh().
    refresh();
}

void NimbOffloadProgressBannerUIState::setProgress(const NimbVarroOffloadLiveProgress &progress)
{
    // Progress arrives with every telemetry tick, mostly unchanged.
    if (progress == m_progress)
        return;
    // Stored before the refresh because refresh() takes its input from m_progress, not from an
    // argument.
    m_progress = progress;
    refresh();
}

void NimbOffloadProgressBannerUIState::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    emit compactChanged();
}

void NimbOffloadProgressBannerUIState::setOnCancel(std::function<void()> onCancel)
{
    // A std::function cannot be compared with another, so there is no early return here as in the
    // other setters. The refresh is needed because m_button depends on whether an action is set.
    m_onCancel = std::move(onCancel);
    refresh();
}

void NimbOffloadProgressBannerUIState::setOnDismiss(std::function<void()> onDismiss)
{
    m_onDismiss = std::move(onDismiss);
    refresh();
}

QVariantList NimbOffloadProgressBannerUIState::pillValues() const
{
    return variantList(m_pills);
}

double NimbOffloadProgressBannerUIState::fillWidth(double trackWidth) const
{
    return filledWidth(m_progress.fractionCompleted, trackWidth, 6);
}

int NimbOffloadProgressBannerUIState::pillColumns(double width)
{
    return columnsFitting(width, 135, 6);
}

void NimbOffloadProgressBannerUIState::refresh()
{
    const NimbVarroOffloadLiveProgress &p = m_progress;
    if (p.isCompletedSummary)
        m_accentTint = QStringLiteral("success");
    else if (p.livePressure == QLatin1String("critical"))
        m_accentTint = QStringLiteral("danger");
    else if (p.livePressure == QLatin1String("warning"))
        m_accentTint = QStringLiteral("warning");
    else
        m_accentTint = QStringLiteral("accentViolet");
    const QString steps = QStringLiteral("%1/%2").arg(p.stepIndex).arg(p.totalSteps);
    m_badgeText = p.isCompletedSummary ? t(QStringLiteral("DONE"), QStringLiteral("TAMAMLANDI"))
                                       : t(QStringLiteral("STEP "), QStringLiteral("ADIM ")) + steps;
    m_phaseTitle = t(p.phaseTitleEN, p.phaseTitleTR);
    // Without a target above 0 the text stays empty, so a run whose target is unknown never shows
    // "x / 0".
    m_bytesText = p.isRunning && p.targetBytes > 0 ? NimbByteFormatter::format(p.allocatedBytes) + QStringLiteral(" / ")
                                                         + NimbByteFormatter::format(p.targetBytes)
                                                   : QString();
    m_percentText = QString::number(qRound64(p.fractionCompleted * 100)) + QLatin1Char('%');
    m_button = p.isRunning ? (m_onCancel ? QStringLiteral("cancel") : QString())
                           : (m_onDismiss ? QStringLiteral("close") : QString());
    m_cancelTitle = t(QStringLiteral("Cancel"), QStringLiteral("İptal"));
    m_detailText = t(p.detailEN, p.detailTR);

    static const char *const titles[4][2] = {{"1. Measure RAM", "1. Bellek Ölçümü"},
                                             {"2. Freeze Idle Apps", "2. Pasifleri Dondur"},
                                             {"3. Swap Wave", "3. Swap Dalgası"},
                                             {"4. Release & Verify", "4. İade & Sonuç"}};
    // refresh() runs many times on the same object; without the clear each run would append four
    // more pills.
    m_pills.clear();
    for (int i = 1; i <= 4; ++i) {
        NimbOffloadStepPill pill;
        pill.title = t(QString::fromUtf8(titles[i - 1][0]), QString::fromUtf8(titles[i - 1][1]));
        // Steps count from 1. With stepIndex 3 in a running record, pills 1 and 2 are done, 3 is
        // active and 4 is pending; if the run has stopped without a summary, 3 is pending too. A
        // summary marks all four done.
        const bool done = p.isCompletedSummary || i < p.stepIndex;
        const bool active = i == p.stepIndex && p.isRunning;
        if (done) {
            pill.state = QStringLiteral("done");
            pill.tint = QStringLiteral("success");
            pill.symbol = QStringLiteral("checkmark.circle.fill");
            // Done and active meet only when a summary record still says it is running: the pill
            // at stepIndex then looks done but keeps the stronger 0.22 fill.
            pill.fillOpacity = active ? 0.22 : 0.14;
            pill.semibold = true;
        } else if (active) {
            pill.state = QStringLiteral("active");
            pill.tint = m_accentTint;
            pill.symbol = QStringLiteral("bolt.circle.fill");
            pill.fillOpacity = 0.22;
            pill.semibold = true;
        } else {
            pill.state = QStringLiteral("pending");
            pill.tint = QStringLiteral("textMuted");
            pill.symbol = QStringLiteral("circle");
            pill.fillOpacity = 0.06;
        }
        m_pills << pill;
    }
    // Emitted last, so a handler that reads the getters finds texts and pills of the same record.
    emit contentChanged();
}

void NimbOffloadProgressBannerUIState::cancel()
{
    // Calling an empty std::function throws, and the view can invoke this whatever m_button says.
    if (m_onCancel)
        m_onCancel();
}

void NimbOffloadProgressBannerUIState::dismiss()
{
    if (m_onDismiss)
        m_onDismiss();
}
