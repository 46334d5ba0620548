/*
 * Turns a virtual memory summary into the texts, tint names and tiles that a gauge view binds to,
 * and sends three commands to NimbVarro. A changed summary or language leads to refresh(), which
 * rebuilds the whole content and then emits contentChanged() once. Smart offload and thaw run on
 * the bus through executeAndReport(), which delivers their outcome as a text; opening the disk lab
 * is sent without waiting for one. Layout helpers work from the widths they are given.
 */
#include "NimbVirtualMemoryGaugeUIState.h"

#include "NimbByteFormatter.h"
#include "NimbSuiteCommandBus.h"

#include <algorithm>
#include <cmath>

namespace {

QString percentText(double percent)
{
    // Rounded to a whole number: 66.5 shows as 67% and 99.6 as 100%.
    return QString::number(qRound64(percent)) + QLatin1Char('%');
}

} // namespace

NimbVirtualMemoryGaugeUIState::NimbVirtualMemoryGaugeUIState(NimbSuiteApp sourceApp, QObject *parent)
    : NimbSuiteViewState(parent)
    , m_sourceApp(sourceApp)
{
    // The base constructor cannot do this, as refresh() is pure virtual there. It gives the view
    // its texts before the first summary arrives.
    refresh();
}

void NimbVirtualMemoryGaugeUIState::setSummary(const NimbVirtualMemorySummary &summary)
{
    // The summary arrives with every telemetry tick, mostly unchanged.
    if (summary == m_summary)
        return;
    m_summary = summary;
    refresh();
}

void NimbVirtualMemoryGaugeUIState::setSourceAppName(const QString &rawValue)
{
    const auto app = NimbSuiteApps::fromRawValue(rawValue);
    // An unknown name keeps the present application. No refresh() is needed, since the source goes
    // into the commands and not into the texts.
    if (!app || *app == m_sourceApp)
        return;
    m_sourceApp = *app;
    emit sourceAppChanged();
}

QVariantList NimbVirtualMemoryGaugeUIState::tileValues() const
{
    return variantList(m_tiles);
}

double NimbVirtualMemoryGaugeUIState::barFillWidth(double fraction, double width)
{
    // A bar 200 wide at 0.01 would fill 2, too little to see, and is raised to 4.
    return filledWidth(fraction, width, 4);
}

int NimbVirtualMemoryGaugeUIState::gaugeColumns(double width)
{
    // Two columns need one gap between them. Unlike tileColumns(), this stops at two however wide
    // the view is.
    return width >= 2 * gaugeColumnWidth + gaugeColumnGap ? 2 : 1;
}

bool NimbVirtualMemoryGaugeUIState::headerFitsOneRow(double titleGroupWidth, double buttonsWidth, double width)
{
    // The gap of 8 counts only with buttons present: 200 and 100 need 308, while 200 alone needs
    // 200.
    return titleGroupWidth + (buttonsWidth > 0 ? 8 + buttonsWidth : 0) <= width;
}

int NimbVirtualMemoryGaugeUIState::tileColumns(double width)
{
    return columnsFitting(width, tileColumnWidth, tileColumnGap);
}

void NimbVirtualMemoryGaugeUIState::refresh()
{
    const NimbVirtualMemorySummary &s = m_summary;
    const bool active = s.isAnyVirtualMemoryActive();
    m_title = t(QStringLiteral("Virtual Memory & NimbVarro Pools"), QStringLiteral("Sanal Bellek & NimbVarro Havuzları"));
    m_stateBadge = active ? t(QStringLiteral("ACTIVE"), QStringLiteral("AÇIK")) : t(QStringLiteral("STANDBY"),
                                                                                   QStringLiteral("HAZIR"));
    // The first match wins, so the order is the ranking: critical pressure hides an active
    // expansion, which in turn hides swap in use.
    if (s.pressureLevel == QLatin1String("critical"))
        m_statusTint = QStringLiteral("danger");
    else if (s.isNimbVarroVirtualExpansionActive())
        m_statusTint = QStringLiteral("accentViolet");
    else if (s.swapUsedBytes >= 1)
        m_statusTint = QStringLiteral("accentCyan");
    else
        m_statusTint = QStringLiteral("success");
    // With nothing allocated the badge is an empty text.
    m_capacityBadge = s.totalVirtualAllocatedBytes() >= 1
                          ? t(QStringLiteral("Effective: "), QStringLiteral("Efektif: "))
                                + NimbByteFormatter::format(s.totalEffectiveMemoryCapacityBytes())
                          : QString();

    // Looked up at each refresh, so installing or removing NimbVarro shows with the next changed
    // summary or language.
    m_showsDiskLab = NimbSuiteApps::isInstalled(NimbSuiteApp::nimbVarro);
    // Reads m_showsDiskLab, so it must come after it. The command-line tool alone is enough for
    // the buttons, but not for the disk lab.
    m_showsButtons = NimbSuiteApps::isCLIAvailable(NimbSuiteApp::nimbVarro) || m_showsDiskLab;
    m_offloadTitle = t(QStringLiteral("Smart Offload"), QStringLiteral("Akıllı RAM Aç"));
    // The count is filled in after the language is chosen, so both texts need the %1.
    m_thawTitle = t(QStringLiteral("Thaw (%1)"), QStringLiteral("Uyandır (%1)")).arg(s.frozenAppCount);

    m_physicalTitle = t(QStringLiteral("Physical RAM"), QStringLiteral("Fiziksel RAM"));
    m_physicalValue = NimbByteFormatter::format(s.physicalUsedBytes) + QStringLiteral(" / ") + NimbByteFormatter::format(s.physicalTotalBytes)
                      + QStringLiteral(" (") + percentText(s.physicalUsedPercent()) + QLatin1Char(')');
    m_virtualTitle = t(QStringLiteral("Virtual RAM Area (Swap + NimbVarro)"),
                       QStringLiteral("Sanal RAM Alanı (Swap + NimbVarro)"));
    // Tests what is allocated, not what is used: an untouched 8 GB area still shows its figures
    // and not the standby text.
    m_virtualValue = s.totalVirtualAllocatedBytes() < 1
                         ? t(QStringLiteral("0 B (Standby)"), QStringLiteral("0 B (Boşta)"))
                         : NimbByteFormatter::format(s.totalVirtualUsedBytes()) + QStringLiteral(" / ")
                               + NimbByteFormatter::format(s.totalVirtualAllocatedBytes()) + QStringLiteral(" (")
                               + percentText(s.virtualUsedPercent()) + QLatin1Char(')');

    const QString off = t(QStringLiteral("Off"), QStringLiteral("Kapalı"));
    const QString muted = QStringLiteral("textMuted");
    NimbVirtualMemoryTile swap;
    swap.label = s.swapFileCount < 1 ? QStringLiteral("Linux Swap")
                                     : QStringLiteral("Linux Swap (%1)").arg(s.swapFileCount);
    swap.value = NimbByteFormatter::format(s.swapUsedBytes) + QStringLiteral(" / ") + NimbByteFormatter::format(s.swapTotalBytes);
    // Without swap space there is no share or encryption to tell, and the detail stays empty.
    if (s.swapTotalBytes >= 1) {
        swap.detail = percentText(s.swapUsedPercent()) + QStringLiteral(" • ")
                      + (s.swapEncrypted ? QStringLiteral("dm-crypt") : QStringLiteral("Plain"));
    }
    // Follows use, not presence: swap that is set up but empty keeps the secondary colour.
    swap.tint = s.swapUsedBytes >= 1 ? QStringLiteral("accentCyan") : QStringLiteral("textSecondary");

    NimbVirtualMemoryTile pools;
    pools.label = t(QStringLiteral("mmap Disk Pools"), QStringLiteral("Disk Bellek Havuzu"));
    pools.value = s.activeDiskPoolCount < 1
                      ? off
                      : NimbByteFormatter::format(s.diskPoolActualDiskBytes) + QStringLiteral(" / ") + NimbByteFormatter::format(s.diskPoolVirtualBytes);
    // Value and tint follow the pool count, while the detail follows the list of names; an empty
    // list gives an empty text.
    pools.detail = s.diskPoolNames.join(QStringLiteral(", "));
    pools.tint = s.activeDiskPoolCount >= 1 ? QStringLiteral("accentViolet") : muted;

    NimbVirtualMemoryTile disks;
    disks.label = t(QStringLiteral("Virtual Sparse Disk"), QStringLiteral("Sanal Seyrek Disk"));
    disks.value = s.mountedSparseDiskCount < 1
                      ? off
                      : NimbByteFormatter::format(s.sparseDiskActualBytes) + QStringLiteral(" / ") + NimbByteFormatter::format(s.sparseDiskVirtualBytes);
    disks.detail = s.sparseDiskNames.join(QStringLiteral(", "));
    disks.tint = s.mountedSparseDiskCount >= 1 ? QStringLiteral("emerald") : muted;

    NimbVirtualMemoryTile ram;
    ram.label = t(QStringLiteral("RAM-Disk / Frozen"), QStringLiteral("RAM-Disk / Donuk"));
    // One tile serves two subjects. A mounted RAM disk takes the value, so with 1 disk and 3
    // frozen applications the disk's size is shown and not the 3.
    ram.value = s.mountedRAMDiskCount >= 1
                    ? NimbByteFormatter::format(s.ramDiskTotalBytes)
                    : QString::number(s.frozenAppCount) + QLatin1Char(' ') + t(QStringLiteral("frozen"),
                                                                             QStringLiteral("donuk"));
    // Chosen apart from the value: reclaimed memory comes before the disk names, even when the
    // value above is a RAM disk's size.
    ram.detail = s.reclaimedFromFrozenBytes >= 1 ? QStringLiteral("↓ ") + NimbByteFormatter::format(s.reclaimedFromFrozenBytes)
                                                 : s.ramDiskNames.join(QStringLiteral(", "));
    ram.tint = s.mountedRAMDiskCount >= 1 || s.frozenAppCount >= 1 ? QStringLiteral("warning") : muted;
    // The list is replaced as a whole and the signal comes last, so a view that reads on
    // contentChanged() finds texts and tiles from the same summary.
    m_tiles = {swap, pools, disks, ram};
    emit contentChanged();
}

QString NimbVirtualMemoryGaugeUIState::executedMessage(const NimbSuiteCommandResult &result, const QString &success)
{
    // A summary from the command itself wins over the prepared text. A failure returns its summary
    // even when that is empty, so it cannot read as a success.
    if (result.succeeded && result.summary.isEmpty())
        return success;
    return result.summary;
}

void NimbVirtualMemoryGaugeUIState::executeVarro(NimbSuiteCommandKind kind, const QString &successEN,
                                                 const QString &successTR)
{
    // Translated now and captured by value, because the lambda may run after this object is gone.
    // A language change during the run does not alter this text.
    const QString success = t(successEN, successTR);
    executeAndReport({.kind = kind, .source = m_sourceApp, .target = NimbSuiteApp::nimbVarro},
                     [success](const NimbSuiteCommandResult &result) { return executedMessage(result, success); });
}

void NimbVirtualMemoryGaugeUIState::smartOffload()
{
    // Returns at once; the text is used when the command succeeds without a summary of its own.
    executeVarro(NimbSuiteCommandKind::varroSmartOffload, QStringLiteral("Completed NimbVarro Smart RAM Offload"),
                 QStringLiteral("NimbVarro Akıllı RAM Açma tamamlandı"));
}

void NimbVirtualMemoryGaugeUIState::thawAll()
{
    executeVarro(NimbSuiteCommandKind::varroThawAll, QStringLiteral("Thawed all frozen apps via NimbVarro CLI"),
                 QStringLiteral("NimbVarro CLI ile donuk uygulamalar uyandırıldı"));
}

void NimbVirtualMemoryGaugeUIState::openDiskLab()
{
    // The outcome is not reported, success or failure.
    NimbSuiteCommandBus::shared().send({.kind = NimbSuiteCommandKind::varroOpenDiskLab, .source = m_sourceApp,
                                        .target = NimbSuiteApp::nimbVarro, .launchIfNeeded = true,
                                        .bringToFront = true});
}
