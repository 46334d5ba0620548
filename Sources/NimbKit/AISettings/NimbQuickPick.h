#pragma once
// One tile of the AI settings card's quick model selection: what it is called,
// its badge (with the name of its colour: "success", "accentCyan" or "accent"),
// the row it resolved to and whether that row is the configured model.
// Plain value (a gadget the views read); any thread.

#include <QMetaType>
#include <QObject>
#include <QString>

struct NimbQuickPick
{
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(QString badgeTone MEMBER badgeTone)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString rowId MEMBER rowId)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(bool isSelected MEMBER isSelected)
public:
    QString kind; // "auto", "fast", "capable", "local"
    QString title;
    QString badge; // "✓ Selected" while selected
    QString badgeTone;
    QString description;
    QString rowId;
    QString displayName;
    bool isSelected = false;

    friend bool operator==(const NimbQuickPick &, const NimbQuickPick &) = default;
};

Q_DECLARE_METATYPE(NimbQuickPick)
