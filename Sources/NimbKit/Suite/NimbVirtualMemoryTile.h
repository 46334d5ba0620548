#pragma once
// One figure tile of the virtual-memory gauge card: label, value, an optional
// detail line (empty: none) and the value's tint (a colour name of the suite
// views' palette). Plain value (a gadget the view reads); any thread.

#include <QMetaType>
#include <QObject>
#include <QString>

struct NimbVirtualMemoryTile
{
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString tint MEMBER tint)
public:
    QString label{};
    QString value{};
    QString detail{};
    QString tint{};

    friend bool operator==(const NimbVirtualMemoryTile &, const NimbVirtualMemoryTile &) = default;
};

Q_DECLARE_METATYPE(NimbVirtualMemoryTile)
