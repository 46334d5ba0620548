/*
 * Builds the action chips from a fixed table and turns a pressed chip back into a suite command.
 * refresh() walks the table once per target application, drops the rows that do not fit the host,
 * the compact mode or the counts, and announces chips and header with one contentChanged. The
 * setters store their input and then call refresh(), so a chip is not changed in place. trigger()
 * looks the pressed id up in the same table, then either executes the command and reports its
 * result through a callback, or delivers it and reports the outcome of the delivery.
 */
#include "NimbSuiteQuickActionsUIState.h"

#include "NimbSuiteCommandBus.h"
#include "NimbText.h"

namespace {

using K = NimbSuiteCommandKind;
using A = NimbSuiteApp;

// One row of the table. The rows are initialised by position, so a field added or moved here must
// be changed in every row too. The id ties the row to its chip: refresh() compares it for the two
// counted buttons and trigger() takes the first row that matches, so ids must stay unique.
struct Action
{
    const char *id;
    A target;
    K kind;
    bool execute; // headless: executed and its result reported; else delivered
    // Copied into the request unchanged; it is set in the same three rows as fullScreenOnly, the
    // ones that open a full view.
    bool bringToFront;
    bool fullScreenOnly; // left out of the compact strip
    const char *titleEN;
    const char *titleTR;
    const char *symbol;
    const char *tint;
    const char *helpEN;
    const char *helpTR;
    const char *successEN;
    const char *successTR;
};

// The buttons in display order; thaw and kill-frozen get their counts when shown.
const Action kActions[] = {
    {"smartOffload", A::nimbVarro, K::varroSmartOffload, true, false, false, "Smart RAM Offload", "Akıllı RAM Aç",
     "bolt.fill", "accentViolet", "Trigger NimbVarro smart memory offload in the background",
     "Arka planda NimbVarro akıllı bellek rahatlatmayı çalıştır", "Sent Smart RAM Offload to NimbVarro",
     "NimbVarro Akıllı RAM Açma tetiklendi"},
    {"thawApps", A::nimbVarro, K::varroThawAll, true, false, false, "Thaw Apps", "Donukları Uyandır", "sun.max.fill",
     "warning", "Resume all apps frozen by NimbVarro", "NimbVarro tarafından dondurulan tüm uygulamaları uyandır",
     "Sent Thaw All command to NimbVarro", "NimbVarro tüm donukları uyandırma komutu gönderildi"},
    {"diskLab", A::nimbVarro, K::varroOpenDiskLab, false, true, true, "Virtual Disk Lab", "Sanal Disk Lab",
     "externaldrive.badge.timemachine", "accentViolet", "Open NimbVarro Virtual Disk & mmap Pool Lab",
     "NimbVarro Sanal Disk ve Bellek Havuzu Laboratuvarını aç", "Opening NimbVarro Virtual Disk Lab",
     "NimbVarro Sanal Disk Laboratuvarı açılıyor"},
    {"killFrozen", A::nimbSkarn, K::skarnKillAllFrozen, true, false, false, "Kill Frozen", "Donmuşları Öldür",
     "xmark.octagon.fill", "danger", "Terminate unresponsive or frozen apps via NimbSkarn",
     "Yanıt vermeyen/donmuş uygulamaları NimbSkarn ile sonlandır", "Sent Kill All Frozen command to NimbSkarn",
     "NimbSkarn'e donmuş uygulamaları öldürme komutu gönderildi"},
    {"targetWindow", A::nimbSkarn, K::skarnOpenCrosshair, false, false, false, "Target Window", "Pencere Hedefle",
     "scope", "pink", "Activate NimbSkarn crosshair to click-kill any frozen window",
     "Herhangi bir donmuş pencereyi tıklayıp öldürmek için NimbSkarn nişangahını aç",
     "NimbSkarn window targeter activated", "NimbSkarn pencere hedefleme nişangahı açıldı"},
    {"quickKillHUD", A::nimbSkarn, K::skarnToggleQuickHUD, false, false, false, "Quick Kill HUD", "Hızlı Öldür HUD",
     "bolt.circle.fill", "pink", "Toggle NimbSkarn floating Quick Kill HUD",
     "NimbSkarn yüzen Hızlı Öldürme panelini aç/kapat", "Toggled NimbSkarn Quick HUD",
     "NimbSkarn Hızlı Öldür HUD açıldı/kapatıldı"},
    {"usage24h", A::nimbSkarn, K::skarnOpenAnalytics24h, false, true, true, "24h Usage", "24s Analiz",
     "chart.bar.xaxis", "pink", "Open NimbSkarn 24h CPU / RAM / Disk analytics",
     "NimbSkarn 24 saatlik CPU / RAM / Disk analizini aç", "Opening NimbSkarn 24h Analytics",
     "NimbSkarn 24 Saatlik Analiz açılıyor"},
    {"telvoHUD", A::nimbTelvo, K::telvoToggleHUD, false, false, false, "Telvo HUD", "Telvo HUD",
     "rectangle.inset.topright.filled", "accentCyan", "Show or hide the NimbTelvo floating desktop telemetry HUD",
     "NimbTelvo masaüstü yüzen sensör HUD'unu aç/kapat", "Toggled NimbTelvo Floating HUD",
     "NimbTelvo Masaüstü HUD açıldı/kapatıldı"},
    {"thermals", A::nimbTelvo, K::telvoOpenThermalsPower, false, true, true, "Thermals & Fan", "Sıcaklık & Fan",
     "thermometer.medium", "accentCyan", "Open NimbTelvo live thermal sensors, fan RPM & power view",
     "NimbTelvo canlı sıcaklık sensörleri, fan RPM ve güç ekranını aç", "Opening NimbTelvo Thermals & Power",
     "NimbTelvo Sıcaklık ve Fan ekranı açılıyor"},
};

// The Turkish titles hold letters such as "ı" and "ş" as several bytes, so the literals must be
// decoded as UTF-8; a Latin-1 reading would garble them.
QString text(const char *literal)
{
    return QString::fromUtf8(literal);
}

} // namespace

NimbSuiteQuickActionsUIState::NimbSuiteQuickActionsUIState(NimbSuiteApp currentApp, QObject *parent)
    : NimbSuiteViewState(parent)
    , m_currentApp(currentApp)
{
    // Fills the chips before the first read, with no counts and not compact, so a new object has
    // no thaw chip.
    refresh();
}

void NimbSuiteQuickActionsUIState::setCurrentApp(NimbSuiteApp app)
{
    if (app == m_currentApp)
        return;
    m_currentApp = app;
    // Sent before the chips are rebuilt: a slot on this signal still sees the old list, and
    // contentChanged follows if the list differs.
    emit currentAppChanged();
    refresh();
}

void NimbSuiteQuickActionsUIState::setCurrentAppName(const QString &rawValue)
{
    // Text that names no application leaves the host as it is and sends no signal.
    if (const auto app = NimbSuiteApps::fromRawValue(rawValue))
        setCurrentApp(*app);
}

void NimbSuiteQuickActionsUIState::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    emit compactChanged();
    refresh();
}

void NimbSuiteQuickActionsUIState::setVmSummary(const std::optional<NimbVirtualMemorySummary> &summary)
{
    // Stored without comparing; refresh() sends nothing when the new summary leaves the chips
    // alike.
    m_vmSummary = summary;
    refresh();
}

void NimbSuiteQuickActionsUIState::setSkarnStatus(const std::optional<NimbSkarnLiveStatus> &status)
{
    m_skarnStatus = status;
    refresh();
}

QVariantList NimbSuiteQuickActionsUIState::chipValues() const
{
    return variantList(m_chips);
}

bool NimbSuiteQuickActionsUIState::isEligible(NimbSuiteApp app)
{
    // The host is ruled out first, so no availability lookup is spent on it.
    return app != m_currentApp && m_availability.isAvailable(app);
}

// Builds a whole new list and swaps it in only if it differs. With NimbSkarn as host, compact set,
// 3 frozen applications and both other targets available, the chips are "Smart RAM Offload", "Thaw
// Apps (3)" and "Telvo HUD".
void NimbSuiteQuickActionsUIState::refresh()
{
    QList<NimbSuiteActionChip> chips;
    const qint64 frozen = m_vmSummary ? m_vmSummary->frozenAppCount : 0;
    const qint64 problematic = m_skarnStatus ? m_skarnStatus->problematicCount : 0;
    // This list sets the order of the groups; within a group the order of the table holds.
    for (A app : {A::nimbVarro, A::nimbSkarn, A::nimbTelvo}) {
        if (!isEligible(app))
            continue;
        for (const Action &action : kActions) {
            if (action.target != app || (m_compact && action.fullScreenOnly))
                continue;
            NimbSuiteActionChip chip{action.id, t(text(action.titleEN), text(action.titleTR)), action.symbol,
                                     action.tint, false, t(text(action.helpEN), text(action.helpTR))};
            if (chip.id == QLatin1String("thawApps")) {
                // Thawing is offered only when something is frozen, so a zero count or an absent
                // summary drops the chip.
                if (frozen < 1)
                    continue;
                chip.title += QStringLiteral(" (%1)").arg(frozen);
            } else if (chip.id == QLatin1String("killFrozen") && problematic >= 1) {
                // Unlike the thaw chip, this one stays without a count: 0 gives a plain "Kill
                // Frozen", 2 gives "Kill Frozen (2)" with emphasis.
                chip.title += QStringLiteral(" (%1)").arg(problematic);
                chip.emphasized = true;
            }
            chips << chip;
        }
    }
    const QString header = t(QStringLiteral("Suite Actions"), QStringLiteral("Suite Hızlı İşlemler"));
    // Frequent redraws would otherwise notify the view each time. The header is compared as well,
    // because a language change with no chips shows up nowhere else.
    if (chips == m_chips && header == m_headerTitle)
        return;
    // Both members are set before the signal, since isShown, headerTitle and chips all notify
    // through it.
    m_chips = chips;
    m_headerTitle = header;
    emit contentChanged();
}

QString NimbSuiteQuickActionsUIState::executedMessage(const NimbSuiteCommandResult &result, const QString &success,
                                                      const QString &unavailable)
{
    // A summary wins even for a failed result, as it says more than the fixed texts.
    if (!result.summary.isEmpty())
        return result.summary;
    return result.succeeded ? success : unavailable;
}

void NimbSuiteQuickActionsUIState::trigger(const QString &chipId)
{
    const Action *found = nullptr;
    // Searches the table and not m_chips, so the lookup does not depend on which chips are shown
    // at the moment.
    for (const Action &action : kActions) {
        if (chipId == QLatin1String(action.id)) {
            found = &action;
            break;
        }
    }
    if (!found)
        return;
    const Action &action = *found;
    // launchIfNeeded is the opposite of execute: a headless command does not ask for the target to
    // be started, a window command does.
    const NimbSuiteCommandRequest request{.kind = action.kind, .source = m_currentApp, .target = action.target,
                                          .launchIfNeeded = !action.execute, .bringToFront = action.bringToFront};
    // Read once, so that all texts of one press are in the same language.
    const NimbLanguage lang = language();
    const QString success = nimbText(text(action.successEN), text(action.successTR), lang);
    const QString app = NimbSuiteApps::rawValue(action.target);
    if (action.execute) {
        const QString unavailable = nimbText(app + QStringLiteral(" CLI is unavailable"),
                                             app + QStringLiteral(" CLI bulunamadı"), lang);
        // The texts are captured by copy, so the callback needs no local of trigger() once that
        // has returned.
        executeAndReport(request, [success, unavailable](const NimbSuiteCommandResult &result) {
            return executedMessage(result, success, unavailable);
        });
        return;
    }
    QString message;
    // Three outcomes count as success, whether the target was running, was started or its tool
    // took the command.
    switch (NimbSuiteCommandBus::shared().deliver(request)) {
    case NimbSuiteDelivery::handedOver:
    case NimbSuiteDelivery::launched:
    case NimbSuiteDelivery::toolRunStarted:
        message = success;
        break;
    case NimbSuiteDelivery::mailboxWriteFailed:
        message = nimbText(QStringLiteral("Could not hand the command to ") + app,
                           QStringLiteral("Komut ") + app + QStringLiteral(" uygulamasına iletilemedi"), lang);
        break;
    case NimbSuiteDelivery::launchFailed:
    case NimbSuiteDelivery::notRunning:
        message = nimbText(app + QStringLiteral(" could not be started"), app + QStringLiteral(" başlatılamadı"), lang);
        break;
    // Any delivery outcome not listed above ends here and reads as not installed, so a new
    // enumerator needs its own case.
    default:
        message = nimbText(app + QStringLiteral(" is not installed"), app + QStringLiteral(" kurulu değil"), lang);
        break;
    }
    report(this, feedbackCallback(), message);
}
