// The atlas's 3-D body: the globe stage beside the channel drawer. The stage
// layers a dark radial backdrop, the globe, the country names (while they are
// on) and the controls: the telemetry pill at the top (the hovered country,
// else the selected one, else a drag hint) and the control bar at the bottom
// (auto-spin, names, clouds, home, Global, All World, zoom in and out). A click
// on a country of the globe selects it in the shared world filter, so the
// drawer, the pill and every other world view follow. The drawer takes 0.3 of
// the width, within 280 ... 365.
//
// It keeps only its own state (switches, hover, focus and zoom requests, the
// drawer's length), made with it and dropped with it.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import NimbTV

WorldGlobe3DAtlasViewBase {
    id: globeAtlas
    objectName: "worldGlobeAtlas"

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: stage
            objectName: "worldGlobeStage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: "transparent"
                    fillGradient: RadialGradient {
                        centerX: stage.width / 2; centerY: stage.height / 2; centerRadius: 430
                        focalX: centerX; focalY: centerY; focalRadius: 40
                        GradientStop { position: 0; color: Qt.rgba(11 / 255, 30 / 255, 66 / 255, 0.60) }
                        GradientStop { position: 1; color: Qt.rgba(4 / 255, 8 / 255, 20 / 255, 0.96) }
                    }
                    PathLine { x: stage.width; y: 0 }
                    PathLine { x: stage.width; y: stage.height }
                    PathLine { x: 0; y: stage.height }
                    PathLine { x: 0; y: 0 }
                }
            }

            WorldGlobeSceneView {
                anchors.fill: parent
                ui: globeAtlas.ui
                labelState: globeAtlas.labelState
                globeVisible: globeAtlas.globeOnScreen
            }
            // The country names, made only while they are on; they take no pointer input.
            Loader {
                anchors.fill: parent
                active: globeAtlas.ui.showCountryNames
                sourceComponent: GlobeLabelsCanvasOverlay {
                    objectName: "worldGlobeLabels"
                    labelState: globeAtlas.labelState // qmllint disable unqualified
                    cyan: globeAtlas.cyan // qmllint disable unqualified
                    gold: globeAtlas.gold // qmllint disable unqualified
                }
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    WorldGlobeTelemetryPill {
                        globeAtlas: globeAtlas
                        Layout.maximumWidth: stage.width - 32
                    }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                }
                Item { Layout.fillHeight: true }
                WorldGlobeControlBar {
                    globeAtlas: globeAtlas
                    Layout.fillWidth: true
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Qt.rgba(1, 1, 1, 0.10)
        }

        WorldGlobeChannelDrawer {
            globeAtlas: globeAtlas
            Layout.preferredWidth: globeAtlas.ui.drawerWidth(globeAtlas.width)
            Layout.fillHeight: true
        }
    }
}
