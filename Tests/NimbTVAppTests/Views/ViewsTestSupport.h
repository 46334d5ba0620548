#pragma once
// Shared by the window tests: finding a QML item by object name, waiting for a
// frame, grabbing an item on the window's ground, and recording every warning
// QML prints so a test can fail on it.

#include "NimbStateWait.h"

#include <QImage>
#include <QMessageLogContext>
#include <QPainter>
#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>

namespace ViewsTestSupport {

// The item named `name` under the window's content item; aborts the test
// program when there is none (a renamed item must not pass silently).
inline QQuickItem *itemNamed(QQuickWindow *window, const char *name)
{
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *it) -> QQuickItem * {
        if (it->objectName() == QLatin1String(name))
            return it;
        for (QQuickItem *child : it->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    QQuickItem *found = find(window->contentItem());
    if (!found)
        qFatal("no item named %s", name);
    return found;
}

// The item named `name` at or below `root`; nullptr when none.
inline QQuickItem *childNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = childNamed(child, name))
            return found;
    }
    return nullptr;
}

// Asks the window for a frame and waits until it is shown; false when none comes.
inline bool waitForFrame(QQuickWindow *window)
{
    QSignalSpy framed(window, &QQuickWindow::frameSwapped);
    window->update();
    return framed.wait(kNimbStateWaitMs);
}

// The item as the scene draws it, on `ground` with `margin` pixels around it
// (a null image when the grab does not finish).
inline QImage grabOnGround(QQuickItem *item, const QColor &ground, int margin = 0)
{
    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    if (!grab)
        return {};
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    if (!ready.wait(kNimbStateWaitMs))
        return {};
    const QImage image = grab->image();
    QImage shot(image.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    shot.fill(ground);
    QPainter painter(&shot);
    painter.drawImage(margin, margin, image);
    return shot;
}

// The scene point under a canvas point (0 ... 100 units) of an emblem shown
// square in `item`: the emblem's design box 20 ... 80 covers 88 % of it.
inline QPointF emblemScenePoint(QQuickItem *item, QPointF canvas)
{
    const qreal s = item->width();
    const qreal k = s * 0.88 / 60;
    return item->mapToScene(QPointF(s / 2 + k * (canvas.x() - 50), s / 2 + k * (canvas.y() - 50)));
}

// The shown entry of an open menu whose text is `text`; nullptr when none.
inline QQuickItem *menuEntry(QObject *menu, const QString &text)
{
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
        if (entry && entry->isVisible() && entry->property("text").toString() == text)
            return entry;
    }
    return nullptr;
}

// Warnings from QML and JavaScript since install(); other messages pass on
// to the previous handler untouched.
class QmlWarningRecorder
{
public:
    static void install() { previous() = qInstallMessageHandler(&record); }
    static void uninstall() { qInstallMessageHandler(previous()); }
    static QStringList &warnings()
    {
        static QStringList list;
        return list;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        const bool fromQml = category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")) ||
                             category.startsWith(QLatin1String("qt.qml")) || message.contains(QLatin1String(".qml"));
        if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
            warnings() << message;
        if (previous())
            previous()(type, context, message);
    }
};

} // namespace ViewsTestSupport
