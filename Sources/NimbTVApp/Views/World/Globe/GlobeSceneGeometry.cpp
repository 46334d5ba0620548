/*
 * Fills vertex and index buffers for the globe's meshes and describes their layout to Qt Quick 3D.
 * The sphere and the outline rebuild from scratch when a property really changes, while the stars
 * and the cone are built once in their constructors. Each build sets the buffers, stride,
 * attributes and primitive type, then calls update() so that the scene picks up the new data. The
 * sphere interleaves its vertex data; the others carry positions alone and share one helper.
 */
#include "GlobeSceneGeometry.h"

#include "GlobeBeaconLayout.h"
#include "GlobeBorderOutline.h"
#include "GlobeStarfield.h"

#include <QVector3D>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

void appendFloats(QByteArray &bytes, std::initializer_list<float> values)
{
    for (float v : values)
        bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
}

void appendIndex(QByteArray &bytes, std::uint32_t index)
{
    bytes.append(reinterpret_cast<const char *>(&index), sizeof index);
}

// Expects a geometry without attributes, because it adds the position attribute each time;
// rebuilding callers must call clear() first. Primitive type, indices and update() are left to the
// caller.
void setPositions(QQuick3DGeometry *geometry, const QList<QVector3D> &points)
{
    QByteArray vertices;
    vertices.reserve(points.size() * 3 * int(sizeof(float)));
    // The box starts inside out, so the first point replaces both corners. With no points it would
    // stay inverted, which is why the bounds are set only for a list that is not empty.
    QVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const QVector3D &p : points) {
        appendFloats(vertices, { p.x(), p.y(), p.z() });
        lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
        hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
    }
    geometry->setVertexData(vertices);
    geometry->setStride(3 * sizeof(float));
    if (!points.isEmpty())
        geometry->setBounds(lo, hi);
    geometry->addAttribute(QQuick3DGeometry::Attribute::PositionSemantic, 0, QQuick3DGeometry::Attribute::F32Type);
}

} // namespace

GlobeSphereGeometry::GlobeSphereGeometry(QQuick3DObject *parent)
    : QQuick3DGeometry(parent)
{
    rebuild();
}

void GlobeSphereGeometry::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    // The signal goes out before the rebuild, so a directly connected handler sees the new radius
    // with the old mesh.
    m_radius = radius;
    emit radiusChanged();
    rebuild();
}

void GlobeSphereGeometry::setSegments(int segments)
{
    // Clamped before the comparison, so asking for 2 when 4 is already in use neither signals nor
    // rebuilds.
    segments = std::max(segments, 4);
    if (m_segments == segments)
        return;
    m_segments = segments;
    emit segmentsChanged();
    rebuild();
}

void GlobeSphereGeometry::rebuild()
{
    // Drops the old attributes along with the buffers; without it each rebuild would add the
    // attributes again.
    clear();
    const int around = m_segments;
    const int rows = std::max(2, m_segments / 2);
    const float r = float(m_radius);
    // position, normal, uv, tangent (east), binormal (north)
    constexpr int floatsPerVertex = 3 + 3 + 2 + 3 + 3;
    QByteArray vertices;
    // With 56 segments there are 57 columns and 29 rows, 1653 vertices of 14 floats, or 92568
    // bytes.
    vertices.reserve((around + 1) * (rows + 1) * floatsPerVertex * int(sizeof(float)));
    for (int row = 0; row <= rows; ++row) {
        const double lat = std::numbers::pi / 2 - std::numbers::pi * row / rows;
        // The last column repeats the first position with u = 1 instead of 0. Sharing one column
        // would squeeze the whole image backwards into the final strip.
        for (int col = 0; col <= around; ++col) {
            const double lon = -std::numbers::pi + 2 * std::numbers::pi * col / around;
            const float nx = float(std::cos(lat) * std::sin(lon));
            const float ny = float(std::sin(lat));
            const float nz = float(std::cos(lat) * std::cos(lon));
            const float u = float(col) / float(around);
            const float v = float(row) / float(rows); // texture data starts with the top (north) row
            // East depends on longitude alone, so it keeps unit length at the poles, where a
            // derivative of the position would shrink to zero.
            const float tx = float(std::cos(lon)), tz = float(-std::sin(lon));
            const float bx = float(-std::sin(lat) * std::sin(lon)), by = float(std::cos(lat)),
                        bz = float(-std::sin(lat) * std::cos(lon));
            appendFloats(vertices, { nx * r, ny * r, nz * r, nx, ny, nz, u, v, tx, 0, tz, bx, by, bz });
        }
    }
    QByteArray indices;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < around; ++col) {
            // Vertex a is the quad's top left corner and b the one directly below it. With 56
            // segments, row 1 and column 0 give a = 57 and b = 114. At the poles one triangle of
            // each quad has no area, which draws nothing.
            const std::uint32_t a = std::uint32_t(row * (around + 1) + col);
            const std::uint32_t b = a + std::uint32_t(around + 1);
            // Counter-clockwise seen from outside.
            for (std::uint32_t i : { a, b, a + 1, a + 1, b, b + 1 })
                appendIndex(indices, i);
        }
    }
    setVertexData(vertices);
    setIndexData(indices);
    setStride(floatsPerVertex * sizeof(float));
    setPrimitiveType(PrimitiveType::Triangles);
    setBounds(QVector3D(-r, -r, -r), QVector3D(r, r, r));
    using A = QQuick3DGeometry::Attribute;
    // The byte offsets follow the order in which the vertex loop appends its floats; a change to
    // either must be made in both, and in floatsPerVertex.
    addAttribute(A::PositionSemantic, 0, A::F32Type);
    addAttribute(A::NormalSemantic, 3 * sizeof(float), A::F32Type);
    addAttribute(A::TexCoord0Semantic, 6 * sizeof(float), A::F32Type);
    addAttribute(A::TangentSemantic, 8 * sizeof(float), A::F32Type);
    addAttribute(A::BinormalSemantic, 11 * sizeof(float), A::F32Type);
    addAttribute(A::IndexSemantic, 0, A::U32Type);
    update();
}

GlobeStarfieldGeometry::GlobeStarfieldGeometry(QQuick3DObject *parent)
    : QQuick3DGeometry(parent)
{
    setPositions(this, GlobeStarfield::stars());
    setPrimitiveType(PrimitiveType::Points);
    update();
}

GlobeOutlineGeometry::GlobeOutlineGeometry(QQuick3DObject *parent)
    : QQuick3DGeometry(parent)
{
    rebuild();
}

void GlobeOutlineGeometry::setCountryCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    emit countryCodeChanged();
    rebuild();
}

void GlobeOutlineGeometry::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    emit radiusChanged();
    rebuild();
}

void GlobeOutlineGeometry::rebuild()
{
    clear();
    // An empty code still runs the full build with no lines, so the previous country's outline is
    // cleared from the geometry.
    const GlobeBorderOutline::Lines lines
        = m_code.isEmpty() ? GlobeBorderOutline::Lines {} : GlobeBorderOutline::forCountry(m_code, m_radius);
    setPositions(this, lines.vertices);
    QByteArray indices;
    indices.reserve(lines.indices.size() * int(sizeof(std::uint32_t)));
    for (std::uint32_t i : lines.indices)
        appendIndex(indices, i);
    setIndexData(indices);
    addAttribute(QQuick3DGeometry::Attribute::IndexSemantic, 0, QQuick3DGeometry::Attribute::U32Type);
    setPrimitiveType(PrimitiveType::Lines);
    update();
}

GlobeConeGeometry::GlobeConeGeometry(QQuick3DObject *parent)
    : QQuick3DGeometry(parent)
{
    QList<QVector3D> points;
    for (int k = 0; k <= 8; ++k)
        points.append(GlobeBeaconLayout::unitConeVertex(k));
    setPositions(this, points);
    QByteArray indices;
    // Eight triangles fan out from vertex 0 over ring vertices 1 to 8. For q = 8 the last index is
    // 8 % 8 + 1 = 1, which closes the ring. No triangle covers the base.
    for (std::uint32_t q = 1; q <= 8; ++q)
        for (std::uint32_t i : { 0u, q, q % 8 + 1 })
            appendIndex(indices, i);
    setIndexData(indices);
    addAttribute(QQuick3DGeometry::Attribute::IndexSemantic, 0, QQuick3DGeometry::Attribute::U32Type);
    setPrimitiveType(PrimitiveType::Triangles);
    update();
}
