// The peer of bench_launch.sh: the emptiest Qt Quick window, made the way
// nimbtv makes its own (an application object, a QML engine, OpenGL for Qt
// Quick, a black 1180 x 720 window titled "NimbTV"), so the two launches are
// measured alike. Not a Google Benchmark program.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral(
        "import QtQuick\n"
        "Window { visible: true; width: 1180; height: 720; color: \"black\"; title: \"NimbTV\" }\n"));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
