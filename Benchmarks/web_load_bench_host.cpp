// The official web player's page load for bench_web_page_load.sh: the real
// player placement (NimbWebBroadcastRepresentable with its coordinator, the
// shield's profile, request filter and page scripts) in a window, loading one
// address, as the stage does when a channel's web player opens.
//
//   web_load_bench_host --url URL --shield on|off
//       shows the page and runs until killed; the page itself tells the
//       driver's server when its video plays.

#include "NimbDefaults.h"
#include "NimbTVViews.h"
#include "TVWebBroadcastAdShield.h"
#include "TVWebBroadcastUIState.h"
#include "TVWebEngineSetup.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    TVWebEngineSetup::initializeBeforeApplication();
    QGuiApplication app(argc, argv);
    QUrl url;
    bool shield = true;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--url"))
            url = QUrl(args.at(++i));
        else if (args.at(i) == QLatin1String("--shield"))
            shield = args.at(++i) != QLatin1String("off");
    }
    if (!url.isValid() || !TVWebEngineSetup::engineCanStart()) {
        std::fprintf(stderr, "web_load_bench_host: needs --url, and the engine must be able to start\n");
        return 1;
    }
    NimbDefaults::standard()->setValue(QString(TVWebBroadcastAdShield::enabledDefaultsKey), shield);

    QQmlEngine engine;
    NimbTVViews::registerTypes(&engine);
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(1280, 720);
    window.show();
    TVWebBroadcastUIState state(false, nullptr);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport NimbTV\nNimbWebBroadcastRepresentable {}", QUrl(QStringLiteral("qrc:/bench/Placement.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QObject *made = component.beginCreate(engine.rootContext());
    component.setInitialProperties(made, {{QStringLiteral("url"), url}, {QStringLiteral("uiState"), QVariant::fromValue(&state)}});
    auto *view = qobject_cast<QQuickItem *>(made);
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(1280, 720));
    component.completeCreate();
    return app.exec();
}
