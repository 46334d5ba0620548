#pragma once
// The instance table of the channel beacons: one entry per country with a
// centroid (position, turn, size, band colour), rebuilt when the controller's
// beacon set changes, so all beacons are drawn with one call. GUI thread only.

#include "InteractiveGlobeController.h"

#include <QPointer>
#include <QQuick3DInstancing>
#include <qqmlintegration.h>

class GlobeBeaconInstancing : public QQuick3DInstancing
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InteractiveGlobeController *controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    explicit GlobeBeaconInstancing(QQuick3DObject *parent = nullptr);
    InteractiveGlobeController *controller() const { return m_controller; }
    void setController(InteractiveGlobeController *controller);

    // The table for a beacon list (exposed for tests and the benchmark).
    static QByteArray table(const QList<GlobeBeaconLayout::Beacon> &beacons);

signals:
    void controllerChanged();

protected:
    QByteArray getInstanceBuffer(int *instanceCount) override;

private:
    QPointer<InteractiveGlobeController> m_controller;
    QMetaObject::Connection m_connection;
};
