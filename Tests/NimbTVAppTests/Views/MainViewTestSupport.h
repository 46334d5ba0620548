#pragma once
// Loads the application's main view over a real view model, the way the
// sidebar and world tab tests open it: sized, on the test's video surface
// when one is available, shown and exposed, or a small window of cards; and
// finds, waits for and clicks the items the sidebar tests reach.

#include "NimbStateWait.h"
#include "NimbTVViewModel.h"
#include "NimbTVViews.h"
#include "TVVideoSurface.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QQuickItem>
#include <QSignalSpy>
#include <QSize>
#include <QTest>

#include <algorithm>
#include <functional>

namespace MainViewTestSupport {

// The shown window, or nullptr after a failed check (the test has failed then).
inline QQuickWindow *showMainView(QQmlApplicationEngine &engine, NimbTVViewModel *viewModel, TVVideoSurface &surface,
                                  QSize size, const NimbTVViews::RootHost &host = {})
{
    QQuickWindow *window = nullptr;
    [&] {
        NimbTVViews::registerTypes(&engine);
        NimbTVViews::loadRoot(&engine, viewModel, host);
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *loaded = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(loaded);
        loaded->resize(size);
        if (surface.isAvailable())
            QVERIFY(surface.attachToWindow(loaded));
        loaded->show();
        QVERIFY(QTest::qWaitForWindowExposed(loaded));
        window = loaded;
    }();
    return window;
}

// A small window of cards, loaded from `qml` with the view model as the
// context property "vm", shown and exposed; nullptr when it does not load.
inline QQuickWindow *showCardHost(QQmlApplicationEngine &engine, QObject *viewModel, const QByteArray &qml)
{
    NimbTVViews::registerTypes(&engine);
    engine.rootContext()->setContextProperty(QStringLiteral("vm"), viewModel);
    engine.loadData(qml);
    if (engine.rootObjects().size() != 1)
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// The visible items of that name under root, in tree order (an invisible
// item hides its children).
inline QList<QQuickItem *> shownItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
        if (!it->isVisible())
            return;
        if (it->objectName() == name)
            found << it;
        for (QQuickItem *child : it->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

inline QQuickItem *shown(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> found = shownItems(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// Waits for the next frame. Software rendering on a busy machine can take
// seconds over one.
inline void settle(QQuickWindow *window)
{
    QSignalSpy framed(window, &QQuickWindow::frameSwapped);
    window->update();
    QVERIFY(framed.wait(kNimbStateWaitMs));
}

// A real mouse click in the middle of target, scrolling `scroll` (a
// Flickable, may be null) first when target lies outside it.
inline void click(QQuickWindow *window, QQuickItem *target, QQuickItem *scroll = nullptr)
{
    QVERIFY(target);
    QVERIFY(target->isVisible());
    settle(window);
    if (scroll && scroll->isAncestorOf(target)) {
        const QPointF inScroll = target->mapToItem(scroll, QPointF(0, 0));
        if (inScroll.y() < 0 || inScroll.y() + target->height() > scroll->height()) {
            const qreal y = scroll->property("contentY").toReal() + inScroll.y() - 40;
            scroll->setProperty("contentY", std::max<qreal>(0, y));
            settle(window);
        }
    }
    // Layouts place their children when polished, and a frame swapped on a
    // busy machine may have been begun before the last change: every item
    // from the root down is polished before the target's place is read.
    QList<QQuickItem *> chain;
    for (QQuickItem *it = target; it; it = it->parentItem())
        chain.prepend(it);
    for (QQuickItem *it : chain)
        it->ensurePolished();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

} // namespace MainViewTestSupport
