/*
 * Recomputes the metrics when the window, its state or the full screen margin changes, all through
 * report(), which stores and announces only a different result. Without a window report() does
 * nothing, so the last metrics stay.
 */
#include "NimbTitlebarMetricsWatcher.h"

NimbTitlebarMetricsWatcher::NimbTitlebarMetricsWatcher(QObject *parent)
    : QObject(parent)
{ }

void NimbTitlebarMetricsWatcher::setWindow(QWindow *window)
{
    if (window == m_window)
        return;
    // Otherwise the previous window's state changes would keep calling report().
    disconnect(m_visibility);
    m_window = window;
    if (m_window)
        m_visibility = connect(m_window, &QWindow::windowStateChanged, this, &NimbTitlebarMetricsWatcher::report);
    emit windowChanged();
    report();
}

void NimbTitlebarMetricsWatcher::setFullscreenLeading(qreal leading)
{
    if (leading == m_fullscreenLeading)
        return;
    m_fullscreenLeading = leading;
    report();
    // fullscreenLeading notifies through this signal too, and outside full screen report() finds
    // nothing changed.
    emit metricsChanged();
}

void NimbTitlebarMetricsWatcher::report()
{
    if (!m_window)
        return;
    const bool fullScreen = m_window->windowStates().testFlag(Qt::WindowFullScreen);
    const NimbUnifiedTitlebarMetrics measured
        = NimbUnifiedTitlebarMetrics::forDecoratedWindow(fullScreen, m_fullscreenLeading);
    if (measured == m_metrics)
        return;
    m_metrics = measured;
    emit metricsChanged();
}
