#pragma once
// TVSlotVideoSinks: the video sinks of the multiview tiles. Each secondary
// slot player gets its own qml6glsink inside a glsinkbin (a sink draws only
// into the one item of its own window); the tile of that slot binds its video
// item to the slot's newest sink with attach() once the item exists, and again
// whenever the stage builds a new tile for the slot.
//
// Threading: GUI thread only. Ownership: one reference to the newest inner
// sink of every slot; the slot player holds the bin. Errors: without GStreamer
// or the Qt 6 sink plugin makeSink() gives nullptr (playbin3 then picks a sink
// of its own) and attach() returns false.

#include <QHash>
#include <QObject>

typedef struct _GstElement GstElement;
class QQuickItem;

class TVSlotVideoSinks final : public QObject
{
    Q_OBJECT
public:
    explicit TVSlotVideoSinks(QObject *parent = nullptr);
    ~TVSlotVideoSinks() override;

    // A new sink bin for the slot's player (a floating reference for it).
    GstElement *makeSink(int slotIndex);
    // Binds the slot's newest sink to `item` (a GstGLQt6VideoItem).
    Q_INVOKABLE bool attach(int slotIndex, QQuickItem *item);

private:
    QHash<int, GstElement *> m_sinks; // qml6glsink per slot, our reference
};
