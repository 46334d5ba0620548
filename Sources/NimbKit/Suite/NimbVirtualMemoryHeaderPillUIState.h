#pragma once
// The state of the virtual-memory header pill: its tint (danger under critical
// pressure, violet while a pool, virtual disk or RAM disk is active, warning
// under warning pressure, else cyan), symbol, one-line title ("VM ON", or "VM: "
// and the summary's badge text) and tooltip. A click runs the host's action
// when it gave one, else brings up the memory application (nothing happens when
// it is not installed). The pill shows whenever the host places it.
//
// Threading: GUI thread. Ownership: the host's.

#include "NimbSuiteViewState.h"
#include "NimbVirtualMemorySummary.h"

#include <functional>

class NimbVirtualMemoryHeaderPillUIState : public NimbSuiteViewState
{
    Q_OBJECT
    Q_PROPERTY(QString tint READ tint NOTIFY contentChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY contentChanged)
public:
    explicit NimbVirtualMemoryHeaderPillUIState(QObject *parent = nullptr);

    void setSummary(const NimbVirtualMemorySummary &summary);
    const NimbVirtualMemorySummary &summary() const { return m_summary; }
    // The host's click action; none opens the memory application.
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

    QString tint() const { return m_tint; }
    QString symbol() const { return m_symbol; }
    QString title() const { return m_title; }
    QString tooltip() const { return m_tooltip; }

    Q_INVOKABLE void click();
    Q_INVOKABLE void refresh() override;

signals:
    void contentChanged();

private:
    NimbVirtualMemorySummary m_summary;
    std::function<void()> m_onTap;
    QString m_tint, m_symbol, m_title, m_tooltip;
};
