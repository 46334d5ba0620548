#pragma once
// One of the offload banner's four step pills: title, state ("done", "active"
// or "pending"), whether a done step is also the active one, tint (a colour
// name of the suite views' palette), symbol, capsule fill opacity and whether
// the title is semibold. Plain value (a gadget the view reads); any thread.

#include <QMetaType>
#include <QObject>
#include <QString>

struct NimbOffloadStepPill
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString state MEMBER state)
    Q_PROPERTY(QString tint MEMBER tint)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(double fillOpacity MEMBER fillOpacity)
    Q_PROPERTY(bool semibold MEMBER semibold)
public:
    QString title{};
    QString state{};
    QString tint{};
    QString symbol{};
    double fillOpacity = 0;
    bool semibold = false;

    friend bool operator==(const NimbOffloadStepPill &, const NimbOffloadStepPill &) = default;
};

Q_DECLARE_METATYPE(NimbOffloadStepPill)
