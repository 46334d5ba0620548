/*
 * Builds a rectangle from loose numbers or a QRectF and carries it to and from a JSON object with
 * four numeric keys.
 */
#include "NimbScreenRect.h"

#include "NimbSuiteJson.h"

NimbScreenRect NimbScreenRect::make(double x, double y, double width, double height)
{
    // Written as >= 0 because a comparison with NaN is false and so falls to 0. The origin stays:
    // x 10 with width -5 becomes x 10 with width 0, not x 5.
    return NimbScreenRect{x, y, width >= 0 ? width : 0, height >= 0 ? height : 0};
}

NimbScreenRect NimbScreenRect::make(const QRectF &rect)
{
    return make(rect.x(), rect.y(), rect.width(), rect.height());
}

std::optional<QByteArray> NimbScreenRect::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("x"), x);
    out.add(QStringLiteral("y"), y);
    out.add(QStringLiteral("width"), width);
    out.add(QStringLiteral("height"), height);
    return out.result();
}

std::optional<NimbScreenRect> NimbScreenRect::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbScreenRect r;
    // The 0 is a filler that lets reading go on; finish() gets the reader's outcome and decides.
    r.x = in.required<double>(QStringLiteral("x")).value_or(0);
    r.y = in.required<double>(QStringLiteral("y")).value_or(0);
    r.width = in.required<double>(QStringLiteral("width")).value_or(0);
    r.height = in.required<double>(QStringLiteral("height")).value_or(0);
    return in.finish(r, error);
}
