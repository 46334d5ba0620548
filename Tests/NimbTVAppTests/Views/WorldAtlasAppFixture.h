#pragma once
// Shared by the world atlas's window tests: the whole application (delegate,
// window, menus) over a loopback catalog gateway that serves what the test
// hands it, with QML warnings recorded so that any of them fails a test.
//
// The catalog's address is passed through QUENVARIS_TV_CATALOG_URL for the
// life of the fixture; the library lives in a temporary folder.

#include "AppLaunchTestSupport.h"
#include "MainViewTestSupport.h"
#include "NimbLanguage.h"
#include "NimbTVViewModel.h"
#include "TVChromeUIState.h"
#include "TVWorldController.h"
#include "ViewsTestSupport.h"

#include <NimbLoopbackHttpServer.h>

#include <QLatin1Char>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <gst/gst.h>

#include <functional>
#include <memory>

class WorldAtlasAppFixture
{
public:
    using Server = NimbLoopbackHttpServer;
    using Respond = std::function<Server::Response(const Server::Request &)>;

    // Serves the catalog at the gateway's path with `respond`, launches the
    // application at 1400 × 900 and loads the catalog. The caller checks
    // QTest::currentTestFailed() afterwards.
    void launch(const Respond &respond)
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
        QVERIFY(m_dir.isValid());
        gst_init(nullptr, nullptr);
        ViewsTestSupport::QmlWarningRecorder::install();
        NimbLanguage::setCurrent(NimbLanguage::en);

        m_server = std::make_unique<Server>();
        QVERIFY(m_server->listen());
        const QString path = QStringLiteral("/api/v1/tv/catalog.json");
        m_server->route(path, respond);
        qputenv("QUENVARIS_TV_CATALOG_URL", m_server->url(path).toString().toUtf8());

        NimbTVAppDelegate::Options options;
        options.libraryPath = m_dir.filePath(QStringLiteral("library/library.json"));
        m_delegate = std::make_unique<NimbTVAppDelegate>(options);
        m_menus = AppLaunchTestSupport::launchWithMenus(*m_delegate, m_window);
        QVERIFY(m_window);
        m_window->resize(1400, 900);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));

        TVWorldController *world = vm()->world();
        world->syncAllChannelsFromQuenvaris(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(world->worldCatalog().has_value(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!world->isLoadingWorldCatalog(), 30000);
    }

    // Before each test: the window active, English, the sidebar on the world
    // tab, the atlas's list mode, the first filter, the root view focused.
    void resetWorldViews()
    {
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        vm()->storeLanguage(NimbLanguage::en);
        vm()->chrome()->setSidebarVisible(true);
        vm()->setSelectedSidebarTab(TVSidebarTab::channels);
        vm()->setChannelsViewScopeQml(QStringLiteral("world"));
        vm()->setIsWorldAtlas3DMode(false);
        vm()->world()->resetWorldFilter();
        vm()->world()->selectWorldCountry(std::nullopt);
        focusRootView();
    }

    // After each test: the atlas closed within `timeoutMs` and no QML warning seen.
    void closeAtlasAndCheckWarnings(int timeoutMs)
    {
        vm()->chrome()->setWorldAtlasVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(!MainViewTestSupport::shown(m_window->contentItem(), QStringLiteral("worldAtlas")),
                                 timeoutMs);
        QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
                 qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
    }

    void shutDown()
    {
        NimbLanguage::setCurrent(NimbLanguage::en);
        if (m_delegate)
            m_delegate->applicationWillTerminate();
        m_delegate.reset();
        m_menus.reset();
        qunsetenv("QUENVARIS_TV_CATALOG_URL");
        ViewsTestSupport::QmlWarningRecorder::uninstall();
    }

    NimbTVAppDelegate *delegate() const { return m_delegate.get(); }
    Server *server() const { return m_server.get(); }
    NimbTVViewModel *vm() const { return m_delegate->viewModel(); }
    NimbAppMenuController *menus() const { return m_menus.get(); }
    QQuickWindow *window() const { return m_window; }
    void focusRootView() { m_window->property("rootView").value<QQuickItem *>()->forceActiveFocus(); }

private:
    std::unique_ptr<Server> m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<NimbTVAppDelegate> m_delegate;
    std::unique_ptr<NimbAppMenuController> m_menus;
    QQuickWindow *m_window = nullptr;
};
