#pragma once
// Test entry points: like QTEST_MAIN, but with the temporary home installed
// before the application object exists.

#include "NimbTestEnvironment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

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

#define NIMB_TEST_GUI_MAIN(TestObject)                             \
    int main(int argc, char *argv[])                               \
    {                                                              \
        NimbTestEnvironment::install();                            \
        QGuiApplication app(argc, argv);                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                   \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        return QTest::qExec(&tc, argc, argv);                      \
    }
