#pragma once
// TVVideoSurface: the primary slot's video sink, a qml6glsink inside a
// glsinkbin, and its binding to the QML video item of the main window.
//
// Order of use (the window's host does this):
//   1. construct it before loading the window's QML: creating the sink
//      registers the GstGLQt6VideoItem type that the video surface view loads;
//   2. hand sinkElement() to the view model for its primary slot player;
//   3. after the QML is loaded, attachToWindow(root) binds the sink to the item
//      named "primaryVideoItem" (before the first stream starts).
// Comfort filters are drawn by the QML surface (a colour shader on the item's
// layer), not in the pipeline.
//
// Threading: GUI thread only. Ownership: the surface holds one reference to the
// sink bin for its whole life; the slot player takes its own. Errors: when
// GStreamer or the Qt 6 sink plugin (gstreamer1.0-qt6) is missing, isAvailable()
// is false, sinkElement() is nullptr (the player then picks its own sink) and
// unavailableReason() says what to install.

#include <QObject>
#include <QPointer>
#include <QString>

typedef struct _GstElement GstElement;
#include <QQuickItem>

class QQuickWindow;

class TVVideoSurface final : public QObject
{
    Q_OBJECT

public:
    explicit TVVideoSurface(QObject *parent = nullptr);
    ~TVVideoSurface() override;

    static QString videoItemObjectName() { return QStringLiteral("primaryVideoItem"); }

    bool isAvailable() const { return m_sinkBin != nullptr; }
    QString unavailableReason() const { return m_unavailableReason; }
    // The glsinkbin for the slot player; nullptr when unavailable.
    GstElement *sinkElement() const { return m_sinkBin; }

    // Finds the item named videoItemObjectName() under `root` (a window or an
    // item) and binds the sink to it. False when unavailable or not found.
    bool attachToWindow(QObject *root);
    bool attachToItem(QQuickItem *item);
    QQuickItem *attachedItem() const { return m_item; }
    // True once the attached item's window has its scene graph (and so the GL
    // context the sink draws with): before that the sink cannot start.
    bool isOutputReady() const { return m_outputReady; }

signals:
    // isOutputReady() became true.
    void outputReady();

private:
    void watchWindow(QQuickWindow *window);
    void markOutputReady();

    GstElement *m_glSink = nullptr;  // qml6glsink, owned by the bin
    GstElement *m_sinkBin = nullptr; // glsinkbin, our reference
    QPointer<QQuickItem> m_item;
    QMetaObject::Connection m_windowConnection;
    bool m_outputReady = false;
    QString m_unavailableReason;
};
