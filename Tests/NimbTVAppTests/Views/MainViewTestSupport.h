#pragma once
// Loads the application's main view over a real view model, the way the
// sidebar and world tab tests open it: sized, on the test's video surface
// when one is available, shown and exposed.

#include "NimbTVViews.h"
#include "TVVideoSurface.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSize>
#include <QTest>

namespace MainViewTestSupport {

// The shown window, or nullptr after a failed check (the test has failed then).
inline QQuickWindow *showMainView(QQmlApplicationEngine &engine, QObject *viewModel, TVVideoSurface &surface,
                                  QSize size)
{
    QQuickWindow *window = nullptr;
    [&] {
        NimbTVViews::registerTypes(&engine);
        engine.rootContext()->setContextProperty(QStringLiteral("viewModel"), viewModel);
        engine.load(NimbTVViews::rootUrl());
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

} // namespace MainViewTestSupport
