#pragma once
// One button of the quick-actions strip as the view draws it: its id (what
// NimbSuiteQuickActionsUIState::trigger takes), title, symbol, tint (a colour
// name of the suite views' palette), whether it is emphasized, and its help
// text. Plain value (a gadget the view reads); any thread.

#include <QMetaType>
#include <QObject>
#include <QString>

struct NimbSuiteActionChip
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QString tint MEMBER tint)
    Q_PROPERTY(bool emphasized MEMBER emphasized)
    Q_PROPERTY(QString help MEMBER help)
public:
    QString id{};
    QString title{};
    QString symbol{};
    QString tint{};
    bool emphasized = false;
    QString help{};

    friend bool operator==(const NimbSuiteActionChip &, const NimbSuiteActionChip &) = default;
};

Q_DECLARE_METATYPE(NimbSuiteActionChip)
