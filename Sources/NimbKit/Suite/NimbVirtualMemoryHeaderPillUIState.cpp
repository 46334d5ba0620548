/*
 * Turns a virtual-memory summary into the four texts a header pill binds to. A new summary from
 * setSummary is stored and passed to refresh, which derives the values and signals a change only
 * when one differs. click is independent of that path and reads no summary figure.
 */
#include "NimbVirtualMemoryHeaderPillUIState.h"

#include "NimbSuiteApp.h"

NimbVirtualMemoryHeaderPillUIState::NimbVirtualMemoryHeaderPillUIState(QObject *parent)
    : NimbSuiteViewState(parent)
{
    // Fills the texts from the default summary, so the pill reads "VM ON" in cyan before
    // setSummary is first called.
    refresh();
}

void NimbVirtualMemoryHeaderPillUIState::setSummary(const NimbVirtualMemorySummary &summary)
{
    m_summary = summary;
    refresh();
}

void NimbVirtualMemoryHeaderPillUIState::refresh()
{
    const bool expansion = m_summary.isNimbVarroVirtualExpansionActive();
    // The order ranks the states: an active pool under "warning" pressure stays violet, and only
    // "critical" overrides it.
    QString tint = QStringLiteral("accentCyan");
    if (m_summary.pressureLevel == QLatin1String("critical"))
        tint = QStringLiteral("danger");
    else if (expansion)
        tint = QStringLiteral("accentViolet");
    else if (m_summary.pressureLevel == QLatin1String("warning"))
        tint = QStringLiteral("warning");
    const QString badge = m_summary.compactBadgeText();
    const QString title = t(QStringLiteral("VM"), QStringLiteral("Sanal Bellek"))
                          + (badge.isEmpty() ? QStringLiteral(" ON") : QStringLiteral(": ") + badge);
    const QString symbol = expansion ? QStringLiteral("externaldrive.badge.timemachine") : QStringLiteral("memorychip");
    const QString tooltip = t(QStringLiteral("Virtual Memory active — click to open NimbVarro"),
                              QStringLiteral("Sanal Bellek aktif — NimbVarro ile yönetmek için tıklayın"));
    // A summary that changes only undisplayed figures stops here and causes no view update.
    if (tint == m_tint && title == m_title && symbol == m_symbol && tooltip == m_tooltip)
        return;
    m_tint = tint;
    m_title = title;
    m_symbol = symbol;
    m_tooltip = tooltip;
    emit contentChanged();
}

void NimbVirtualMemoryHeaderPillUIState::click()
{
    if (m_onTap) {
        m_onTap();
        return;
    }
    NimbSuiteApps::launch(NimbSuiteApp::nimbVarro);
}
