#pragma once
// TVVideoSurface: the primary slot's video sinks (TVQtVideoSinkBin) and
// their binding to the QML video item of the main window. The slot plays every stream in a pipeline of its own, so it asks makeSink() for
// a sink per stream; every sink draws into the same item.
//
// Order of use (the window's host does this):
//   1. construct it before loading the window's QML. Its set-up (the plugin
//      check and the first sink, whose plugin registers the GstGLQt6VideoItem
//      type) needs GStreamer: when GStreamer is still starting on its own
//      thread (TVGStreamer::startInitialization) the set-up is done on the GUI
//      thread once it has, and `ready` tells; until then the surface is
//      pending, and the video views (TVVideoItemSupport) leave the item out;
//   2. hand sinkFactory() to the primary slot player;
//   3. after the QML is loaded, attachToWindow(root) binds the sinks to the
//      item named "primaryVideoItem" (before the first stream starts); while
//      pending it remembers the root and binds once the item is there.
// Comfort filters are drawn by the QML surface (a colour shader on the item's
// layer), not in the pipeline.
//
// Threading: GUI thread only. Ownership: the surface holds a reference to the
// first sink bin until it is handed out and a weak one to the newest; each
// pipeline owns the bin it was given. Errors: when GStreamer or the Qt 6 sink
// plugin (gstreamer1.0-qt6) is missing, isAvailable() is false, makeSink()
// gives nullptr (the player then picks its own sink) and unavailableReason()
// says what to install.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <functional>

typedef struct _GstElement GstElement;

class QQuickWindow;

class TVVideoSurface final : public QObject
{
    Q_OBJECT

public:
    explicit TVVideoSurface(QObject *parent = nullptr);
    ~TVVideoSurface() override;

    static QString videoItemObjectName() { return QStringLiteral("primaryVideoItem"); }

    // False until the set-up has run; isAvailable() is false meanwhile.
    bool isReady() const { return !m_pending; }
    bool isAvailable() const { return m_available; }
    QString unavailableReason() const { return m_unavailableReason; }
    // A sink bin for one pipeline of the slot player (a new reference),
    // drawing into the attached item; nullptr when unavailable.
    GstElement *makeSink();
    // makeSink() as the slot player's sink factory.
    std::function<GstElement *()> sinkFactory();

    // Finds the item named videoItemObjectName() under `root` (a window or an
    // item) and binds the sink to it. False when unavailable or not found;
    // while pending it keeps `root` for the end of the set-up and says true.
    bool attachToWindow(QObject *root);
    bool attachToItem(QQuickItem *item);
    QQuickItem *attachedItem() const { return m_item; }
    // True once the attached item's window has its scene graph (and so the GL
    // context the sink draws with): before that the sink cannot start.
    bool isOutputReady() const { return m_outputReady; }
    // Once the output is ready: prerolls one black 1280x720 frame into a sink
    // of the item without showing it, on a worker thread, then calls `done`
    // on this object's thread. The first stream would otherwise pay for the
    // GL context GStreamer makes for the item (once, shared by every later
    // sink) and for its first upload and colour conversion: hundreds of
    // milliseconds with software GL. Run it before any stream starts (while
    // the slot's output is held): it binds a sink of its own to the item.
    // `done` also runs (at once) when there is nothing to warm.
    void warmUpOutput(std::function<void()> done);

signals:
    // The set-up has run (isReady() became true), available or not.
    void ready();
    // isOutputReady() became true.
    void outputReady();

private:
    void setUp();
    void setUpSinks();
    void watchWindow(QQuickWindow *window);
    void markOutputReady();
    void bindNewestSink();

    bool m_pending = false;
    bool m_available = false;
    QPointer<QObject> m_root; // the window given while pending
    GstElement *m_firstBin = nullptr; // sink bin made at construction, ours until handed out
    void *m_newestSink = nullptr;     // GWeakRef* of the newest qml6glsink
    QPointer<QQuickItem> m_item;
    QMetaObject::Connection m_windowConnection;
    bool m_outputReady = false;
    QString m_unavailableReason;
};
