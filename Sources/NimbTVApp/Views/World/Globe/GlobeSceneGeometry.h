#pragma once
// The globe's generated meshes for Qt Quick 3D: the textured sphere (earth,
// clouds, atmosphere), the starfield points, a country's outline lines and the
// unit beacon cone. Each is declared in the view's QML and builds its buffers
// when its inputs change. GUI thread only.

#include <QQuick3DGeometry>
#include <qqmlintegration.h>

// A sphere of `radius` with `segments` around and half as many from pole to
// pole; a point at (lat, lon) sits at r (cos lat sin lon, sin lat, cos lat cos lon),
// so the equirectangular image maps with longitude -180 at u = 0 and north at the top.
class GlobeSphereGeometry : public QQuick3DGeometry
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(int segments READ segments WRITE setSegments NOTIFY segmentsChanged)

public:
    explicit GlobeSphereGeometry(QQuick3DObject *parent = nullptr);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    int segments() const { return m_segments; }
    void setSegments(int segments);

signals:
    void radiusChanged();
    void segmentsChanged();

private:
    void rebuild();
    double m_radius = 1;
    int m_segments = 56;
};

// The 140 fixed stars as points.
class GlobeStarfieldGeometry : public QQuick3DGeometry
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit GlobeStarfieldGeometry(QQuick3DObject *parent = nullptr);
};

// The border outline of `countryCode` at `radius`; empty geometry for none.
class GlobeOutlineGeometry : public QQuick3DGeometry
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString countryCode READ countryCode WRITE setCountryCode NOTIFY countryCodeChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit GlobeOutlineGeometry(QQuick3DObject *parent = nullptr);
    QString countryCode() const { return m_code; }
    void setCountryCode(const QString &code);
    double radius() const { return m_radius; }
    void setRadius(double radius);

signals:
    void countryCodeChanged();
    void radiusChanged();

private:
    void rebuild();
    QString m_code;
    double m_radius = 1.0036;
};

// The beacon cone of unit size (apex (0, 1, 0), base ring of radius 1 at y = 0)
// that the beacon instances place and scale.
class GlobeConeGeometry : public QQuick3DGeometry
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit GlobeConeGeometry(QQuick3DObject *parent = nullptr);
};
