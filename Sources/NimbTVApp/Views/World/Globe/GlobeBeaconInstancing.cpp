/*
 * Feeds the controller's beacons to Qt Quick 3D as instance entries. A new controller or its
 * beaconsChanged signal only marks the table dirty; the bytes are built when the engine next asks
 * for the instance buffer.
 */
#include "GlobeBeaconInstancing.h"

#include <QVector4D>

GlobeBeaconInstancing::GlobeBeaconInstancing(QQuick3DObject *parent)
    : QQuick3DInstancing(parent)
{
    // Bands 2 and 3 have colours with alpha below 1, which need blending.
    setHasTransparency(true);
}

void GlobeBeaconInstancing::setController(InteractiveGlobeController *controller)
{
    if (m_controller == controller)
        return;
    // Dropped first, so a replaced controller that lives on can no longer mark this table dirty.
    disconnect(m_connection);
    m_controller = controller;
    if (controller)
        m_connection = connect(controller, &InteractiveGlobeController::beaconsChanged, this, [this] { markDirty(); });
    emit controllerChanged();
    markDirty();
}

QByteArray GlobeBeaconInstancing::table(const QList<GlobeBeaconLayout::Beacon> &beacons)
{
    QByteArray bytes;
    bytes.reserve(beacons.size() * int(sizeof(InstanceTableEntry)));
    for (const GlobeBeaconLayout::Beacon &b : beacons) {
        // The custom data carries the band's emission strength for the material.
        const InstanceTableEntry entry = calculateTableEntryFromQuaternion(b.position, b.scale, b.rotation,
            GlobeBeaconLayout::bandColor(b.band), QVector4D(float(GlobeBeaconLayout::bandEmission(b.band)), 0, 0, 0));
        bytes.append(reinterpret_cast<const char *>(&entry), sizeof entry);
    }
    return bytes;
}

QByteArray GlobeBeaconInstancing::getInstanceBuffer(int *instanceCount)
{
    // Stands in when no controller is set or it has been destroyed, giving an empty table and a
    // count of 0.
    const QList<GlobeBeaconLayout::Beacon> none;
    const auto &beacons = m_controller ? m_controller->beacons() : none;
    if (instanceCount)
        *instanceCount = int(beacons.size());
    return table(beacons);
}
