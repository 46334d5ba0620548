#pragma once
// TVVideoItemSupport: whether the GStreamer Qt 6 video item type can be made.
// The type is registered by the qml6glsink plugin when its first sink is made,
// which waits for GStreamer's start; until then the video views leave their
// item unloaded (and without the plugin they never load it). The sink owners
// (TVVideoSurface, TVSlotVideoSinks) mark it ready on the GUI thread after
// making a qml6glsink there.
//
// Threading: GUI thread. Ownership: one instance per process (instance()),
// shared by every QML engine; QML never owns it. Errors: none.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class TVVideoItemSupport final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)

public:
    static TVVideoItemSupport *instance();
    static TVVideoItemSupport *create(QQmlEngine *, QJSEngine *);

    bool isReady() const { return m_ready; }
    // Called once a qml6glsink has been made on the GUI thread.
    void markReady();

signals:
    void readyChanged();

private:
    TVVideoItemSupport() = default;
    bool m_ready = false;
};
