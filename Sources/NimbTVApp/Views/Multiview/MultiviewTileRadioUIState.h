#pragma once
// MultiviewTileRadioUIState: what the radio card of a multiview tile shows for
// its slot when the slot plays sound only: the programme the slot player was
// given with its channel (title and creator, empty when none) and the
// channel's number as the card writes it. QML sees a slot player as a plain
// object, so the programme is read here and published again whenever the slot
// gets another one.
//
// Threading: GUI thread (made by the tile view).

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class TVSlotPlayer;

class MultiviewTileRadioUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than a slot player counts as none.
    Q_PROPERTY(QObject *slot READ slotObject WRITE setSlotObject NOTIFY slotChanged)
    Q_PROPERTY(QString programTitle READ programTitle NOTIFY programChanged)
    Q_PROPERTY(QString programCreator READ programCreator NOTIFY programChanged)

public:
    explicit MultiviewTileRadioUIState(QObject *parent = nullptr);

    QObject *slotObject() const;
    void setSlotObject(QObject *object);
    QString programTitle() const;
    QString programCreator() const;

    // The number of a profile channel (its "channelNumber", as the view model's
    // channel entries carry it) as "07"; empty for anything without one.
    Q_INVOKABLE static QString channelNumberText(const QVariantMap &channel);

signals:
    void slotChanged();
    void programChanged();

private:
    QPointer<TVSlotPlayer> m_slot;
    QMetaObject::Connection m_watch;
};
