#pragma once
// WorldGlobeSceneBridge: hands the embedded globe what the 3-D atlas shows
// (the catalog's countries, the language, the selected country, the switches,
// whether the globe is on screen) and turns the atlas's two one-shot requests
// into one action each.
//
// Made once the globe's controller and the atlas's state (reading the view
// model) are set: the globe gets the label state, the beacons and the
// options, and opens already turned to the selected country, without a swing. Then on every change of
// what it reads:
//  - beacons and options are synced (the globe skips what did not change);
//  - a pending focus request swings the globe there and is cleared on the
//    next turn of the event loop (the selection is not looked at then); an
//    update before that clear does not swing again;
//  - otherwise a selection other than the country last swung to swings the
//    globe to it (a selection that goes away leaves the globe where it is);
//  - a zoom step whose id was not applied yet moves the camera by its delta.
// The country last swung to and the last zoom id live in the atlas's state,
// so a redraw does not apply a request twice.
//
// A click on a country of the globe selects it in the world filter; the
// country under the pointer goes to the atlas's state.
//
// Threading: GUI thread. Ownership: holds the controller, the atlas's state
// and the label state weakly. Error contract: with any of them missing it
// does nothing.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class GlobeLabelState;
class InteractiveGlobeController;
class WorldGlobe3DUIState;

class WorldGlobeSceneBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InteractiveGlobeController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(WorldGlobe3DUIState *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(GlobeLabelState *labelState READ labelState WRITE setLabelState NOTIFY labelStateChanged)
    // The globe is on screen (the atlas shows, in 3-D mode).
    Q_PROPERTY(bool globeVisible READ globeVisible WRITE setGlobeVisible NOTIFY globeVisibleChanged)

public:
    explicit WorldGlobeSceneBridge(QObject *parent = nullptr);

    InteractiveGlobeController *controller() const { return m_controller; }
    void setController(InteractiveGlobeController *controller);
    WorldGlobe3DUIState *ui() const { return m_ui; }
    void setUi(WorldGlobe3DUIState *ui);
    GlobeLabelState *labelState() const { return m_labelState; }
    void setLabelState(GlobeLabelState *state);
    bool globeVisible() const { return m_globeVisible; }
    void setGlobeVisible(bool visible);

    // Syncs the globe with what the atlas shows and applies pending requests.
    Q_INVOKABLE void update();

signals:
    void controllerChanged();
    void uiChanged();
    void labelStateChanged();
    void globeVisibleChanged();

private:
    void relink();
    void make();
    void syncGlobe();
    void applyFocus();
    void applyZoom();
    std::optional<QString> selectedCountryCode() const;

    QPointer<InteractiveGlobeController> m_controller;
    QPointer<WorldGlobe3DUIState> m_ui;
    QPointer<GlobeLabelState> m_labelState;
    bool m_globeVisible = false;
    bool m_made = false;
    // The focus request applied and not yet cleared.
    std::optional<QString> m_focusBeingCleared;
    QList<QMetaObject::Connection> m_connections;
};
