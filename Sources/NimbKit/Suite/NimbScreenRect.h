#pragma once
// A rectangle that travels in JSON (points of the publishing application's
// screen coordinates; never flipped or converted). make() stores a negative or
// NaN width or height as 0; decoding requires the four keys and stores them as
// read (a negative width survives). Value type; any thread.

#include <QByteArray>
#include <QJsonObject>
#include <QRectF>

#include <optional>

struct NimbScreenRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static NimbScreenRect make(double x, double y, double width, double height);
    // The same as make() of the rectangle's stored origin and size.
    static NimbScreenRect make(const QRectF &rect);
    QRectF rect() const { return QRectF(x, y, width, height); }

    std::optional<QByteArray> toJson() const;
    static std::optional<NimbScreenRect> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbScreenRect &, const NimbScreenRect &) = default;
};
