#pragma once
// A small status card any suite application publishes about itself: a title in
// English and Turkish, a main figure, an optional second figure and progress,
// a symbol, a tone and a priority (higher first). One current tile per
// application: `id` is the application's raw value.
//
// make() holds progress to 0...1 (NaN gives 0) and takes the application's
// symbol when none is given. Decoding requires every key but secondaryMetric
// and progress, needs a known application and one of the five tones (exact
// text), and stores values as read. Value type; any thread.

#include "NimbSuiteApp.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct NimbLiveActivityTile
{
    enum class Tone : quint8 { neutral, active, success, warning, danger };

    NimbSuiteApp app = NimbSuiteApp::nimbSkarn;
    QDateTime timestamp{};
    qint32 senderPID = 0;
    QString titleEN{};
    QString titleTR{};
    QString primaryMetric{};
    std::optional<QString> secondaryMetric{};
    std::optional<double> progress{};
    QString symbolName{};
    Tone tone = Tone::neutral;
    qint64 priority = 0;

    static NimbLiveActivityTile make(NimbSuiteApp app, const QDateTime &timestamp, qint32 senderPID,
                                     const QString &titleEN, const QString &titleTR, const QString &primaryMetric,
                                     const std::optional<QString> &secondaryMetric, std::optional<double> progress,
                                     const std::optional<QString> &symbolName, Tone tone, qint64 priority);

    QString id() const { return NimbSuiteApps::rawValue(app); }

    static QString toneRawValue(Tone tone);
    static std::optional<Tone> toneFromRawValue(const QString &text);

    bool isFresh(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<QByteArray> toJson() const;
    static std::optional<NimbLiveActivityTile> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbLiveActivityTile &, const NimbLiveActivityTile &) = default;
};
