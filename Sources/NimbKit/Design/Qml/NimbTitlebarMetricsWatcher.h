#pragma once
// NimbTitlebarMetricsWatcher: the titlebar metrics of one window for the views
// inside it (NimbUnifiedTitlebarMetrics::forDecoratedWindow), kept up to date
// as the window enters and leaves full screen. `metricsChanged` fires only
// when a value changed, so resizing causes no redraws.
//
//     NimbTitlebarMetricsWatcher { id: titlebar; window: root.Window.window }
//
// Threading: GUI thread.

#include "NimbUnifiedTitlebarMetrics.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class NimbTitlebarMetricsWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(qreal fullscreenLeading READ fullscreenLeading WRITE setFullscreenLeading NOTIFY metricsChanged)
    Q_PROPERTY(qreal leadingClearance READ leadingClearance NOTIFY metricsChanged)
    Q_PROPERTY(qreal trafficLightCenterY READ trafficLightCenterY NOTIFY metricsChanged)
    Q_PROPERTY(qreal trafficLightBottomY READ trafficLightBottomY NOTIFY metricsChanged)
    Q_PROPERTY(qreal sidebarTopClearance READ sidebarTopClearance NOTIFY metricsChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY metricsChanged)

public:
    explicit NimbTitlebarMetricsWatcher(QObject *parent = nullptr);

    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    qreal fullscreenLeading() const { return m_fullscreenLeading; }
    void setFullscreenLeading(qreal leading);

    NimbUnifiedTitlebarMetrics metrics() const { return m_metrics; }
    qreal leadingClearance() const { return m_metrics.leadingClearance; }
    qreal trafficLightCenterY() const { return m_metrics.trafficLightCenterY; }
    qreal trafficLightBottomY() const { return m_metrics.trafficLightBottomY; }
    qreal sidebarTopClearance() const { return m_metrics.sidebarTopClearance; }
    bool isFullScreen() const { return m_metrics.isFullScreen; }

signals:
    void windowChanged();
    void metricsChanged();

private:
    void report();

    QPointer<QWindow> m_window;
    qreal m_fullscreenLeading = NimbUnifiedTitlebarMetrics::fullscreenLeadingMargin;
    // Until a window is watched: a decorated window out of full screen.
    NimbUnifiedTitlebarMetrics m_metrics
        = NimbUnifiedTitlebarMetrics::forDecoratedWindow(false, NimbUnifiedTitlebarMetrics::fullscreenLeadingMargin);
    QMetaObject::Connection m_visibility;
};
