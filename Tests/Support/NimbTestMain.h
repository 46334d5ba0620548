#pragma once
// Test entry points: like QTEST_MAIN, but with the temporary home installed
// before the application object exists. Every test includes this, so it also
// brings NIMB_SKIP_MISSING (a tool or capability missing here). A test linked
// with the application's views (NIMB_WITH_WEB_ENGINE) starts the web engine
// before its application object, as the executable does. It also sets how
// long the QTRY_* macros wait for a state (NimbStateWait.h).

#include "NimbMissingTool.h"
#include "NimbStateWait.h"
#include "NimbTestEnvironment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

#ifdef NIMB_WITH_WEB_ENGINE
#include "TVWebEngineSetup.h"
#define NIMB_TEST_BEFORE_GUI_APPLICATION() TVWebEngineSetup::initializeBeforeApplication()
#else
#define NIMB_TEST_BEFORE_GUI_APPLICATION() ((void)0)
#endif

#define NIMB_TEST_GUILESS_MAIN(TestObject)                         \
    int main(int argc, char *argv[])                               \
    {                                                              \
        NimbTestEnvironment::install();                            \
        QCoreApplication app(argc, argv);                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                   \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        return QTest::qExec(&tc, argc, argv);                      \
    }

// With the given application class: QApplication for tests that show widgets
// (file dialogs); the test includes its header and links Qt Widgets.
#define NIMB_TEST_MAIN_WITH_APP(AppClass, TestObject)              \
    int main(int argc, char *argv[])                               \
    {                                                              \
        NimbTestEnvironment::install();                            \
        NIMB_TEST_BEFORE_GUI_APPLICATION();                        \
        AppClass app(argc, argv);                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                   \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        return QTest::qExec(&tc, argc, argv);                      \
    }

#define NIMB_TEST_GUI_MAIN(TestObject) NIMB_TEST_MAIN_WITH_APP(QGuiApplication, TestObject)

// As nimbtv starts: one OpenGL share group for every window, the web engine,
// then a QApplication (the test includes its header and links Qt Widgets).
#define NIMB_TEST_APPLICATION_MAIN(TestObject)                     \
    int main(int argc, char *argv[])                               \
    {                                                              \
        NimbTestEnvironment::install();                            \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        NIMB_TEST_BEFORE_GUI_APPLICATION();                        \
        QApplication app(argc, argv);                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                   \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        return QTest::qExec(&tc, argc, argv);                      \
    }
