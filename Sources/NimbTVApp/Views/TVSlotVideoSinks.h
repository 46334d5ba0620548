#pragma once
// TVSlotVideoSinks: the video sinks of the multiview tiles. Every pipeline of
// a secondary slot player gets its own qml6glsink inside a glsinkbin (a sink
// belongs to one pipeline and draws only into the one item of its own window);
// the tile of that slot binds its video item with attach() once the item
// exists, and again whenever the stage builds a new tile for the slot. A sink
// made later for the same slot draws into the item the slot has then. The
// first sink made marks TVVideoItemSupport ready (its plugin has registered
// the video item type by then).
//
// Threading: GUI thread only. Ownership: one reference to the newest inner
// sink of every slot and a weak pointer to its item; each pipeline holds its
// bin. Errors: without GStreamer or the Qt 6 sink plugin makeSink() gives
// nullptr (playbin3 then picks a sink of its own) and attach() returns false.

#include <QHash>
#include <QObject>
#include <QPointer>

typedef struct _GstElement GstElement;
class QQuickItem;

class TVSlotVideoSinks : public QObject
{
    Q_OBJECT
public:
    explicit TVSlotVideoSinks(QObject *parent = nullptr);
    ~TVSlotVideoSinks() override;

    // A new sink bin for a pipeline of the slot's player (a floating
    // reference for it), bound to the slot's item when it has one.
    GstElement *makeSink(int slotIndex);
    // Binds the slot's newest sink to `item` (a GstGLQt6VideoItem).
    Q_INVOKABLE bool attach(int slotIndex, QQuickItem *item);

private:
    QHash<int, GstElement *> m_sinks; // newest qml6glsink per slot, our reference
    QHash<int, QPointer<QQuickItem>> m_items; // the item each slot's tile draws into
};
