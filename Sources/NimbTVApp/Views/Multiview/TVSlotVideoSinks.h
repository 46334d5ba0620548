#pragma once
// TVSlotVideoSinks: the video sinks of the multiview tiles and the one video
// item each secondary slot draws into. Every pipeline of a secondary slot
// player gets its own qml6glsink inside a glsinkbin (a sink belongs to one
// pipeline); all of a slot's sinks draw into that slot's item.
//
// The items are made once per slot and live as long as the main window: a
// tile does not own its picture but shows the slot's item while it exists
// (show()) and hands it back when it goes (hide()). A GstGLQt6VideoItem that
// enters a window schedules a job on that window's render thread holding a
// bare pointer to itself; an item made and dropped within one frame, as tiles
// are when the layout flips quickly, is read there after it is freed. Kept
// items are never freed while their window can still run such a job: they
// belong to the main window, whose destruction discards its pending jobs
// before its children go. Between tiles an item waits, hidden, in a holder
// inside the main window, so its sinks keep the window's GL context.
//
// Order of use: setWindow() with the main window once its QML is loaded
// (NimbTVViews::loadRoot does this), then tiles call show()/hide(); sinks
// made before their slot has an item are bound once it has one. The first
// sink made marks TVVideoItemSupport ready (its plugin has registered the
// video item type by then); no item is made before that.
//
// Threading: GUI thread only. Ownership: one reference to the newest inner
// sink of every slot; the items are the main window's (QObject children),
// held here weakly; each pipeline holds its bin. Errors: without GStreamer or
// the Qt 6 sink plugin makeSink() gives nullptr and show() returns nullptr.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

typedef struct _GstElement GstElement;

class TVSlotVideoSinks : public QObject
{
    Q_OBJECT
public:
    explicit TVSlotVideoSinks(QObject *parent = nullptr);
    ~TVSlotVideoSinks() override;

    // A new sink bin (TVQtVideoSinkBin) for a pipeline of the slot's player
    // (a new reference for it), bound to the slot's item when it has one.
    GstElement *makeSink(int slotIndex);

    // The window that owns the items and holds them between tiles.
    void setWindow(QQuickWindow *window);
    QQuickWindow *window() const { return m_window; }

    // Shows the slot's item in `host`, filling it (the item is made on first
    // use); the latest host wins. nullptr while the item type is not ready or
    // without a window.
    Q_INVOKABLE QQuickItem *show(int slotIndex, QQuickItem *host);
    // `host` no longer shows the slot: its item moves to the slot's previous
    // host that still wants it, or back to the holder.
    Q_INVOKABLE void hide(int slotIndex, QQuickItem *host);

    // The slot's item, if made (for tests and diagnostics).
    QQuickItem *item(int slotIndex) const { return m_items.value(slotIndex); }
    // Items made so far: stays at one per slot however often tiles come and go.
    int itemsMade() const { return m_itemsMade; }

signals:
    // The slot's item exists now: a host that asked before may ask again.
    void itemMade(int slotIndex);

private:
    struct Host
    {
        QPointer<QQuickItem> item;
        QMetaObject::Connection windowWatch; // a host entering or leaving a window moves the item
    };
    struct Placement
    {
        QList<Host> hosts; // oldest first; the newest in a window shows the item
        QMetaObject::Connection widthWatch;
        QMetaObject::Connection heightWatch;
    };

    QQuickItem *ensureItem(int slotIndex);
    void place(int slotIndex);
    void forgetHost(Placement &placement, QQuickItem *host);
    void bindSink(int slotIndex);

    QHash<int, GstElement *> m_sinks; // newest qml6glsink per slot, our reference
    QHash<int, QPointer<QQuickItem>> m_items;
    QHash<int, Placement> m_placements;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_holder;
    int m_itemsMade = 0;
};
