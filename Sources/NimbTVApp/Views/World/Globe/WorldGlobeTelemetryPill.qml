// The globe stage's telemetry pill: the flag, name and catalog channel count
// of the hovered country (with a "Click to select" badge), else of the
// selected country, else a hint on how to turn and zoom the globe.
import QtQuick
import QtQuick.Layouts
import NimbKit
import NimbTV

Rectangle {
    id: pill
    objectName: "worldGlobeTelemetryPill"
    property WorldGlobe3DAtlasViewBase globeAtlas
    readonly property WorldGlobe3DUIState ui: globeAtlas.ui
    readonly property color cyan: globeAtlas.cyan

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    radius: 12
    color: Qt.rgba(20 / 255, 26 / 255, 44 / 255, 0.72)
    border.width: 0.9
    border.color: ui.pillHasCountry ? Qt.rgba(cyan.r, cyan.g, cyan.b, 0.24) : Qt.rgba(1, 1, 1, 0.24)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 8

        Text {
            visible: pill.ui.pillHasCountry
            text: pill.ui.pillFlag
            font.pixelSize: 17
        }
        ColumnLayout {
            visible: pill.ui.pillHasCountry
            Layout.fillWidth: true
            spacing: 1
            RowLayout {
                spacing: 6
                Text {
                    objectName: "worldGlobePillName"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: pill.ui.pillName
                    font.pixelSize: 13
                    font.bold: true
                    color: "white"
                }
                Rectangle {
                    objectName: "worldGlobePillBadge"
                    visible: pill.ui.pillIsHovered
                    implicitWidth: badgeText.implicitWidth + 12
                    implicitHeight: badgeText.implicitHeight + 3
                    radius: height / 2
                    color: Qt.rgba(pill.cyan.r, pill.cyan.g, pill.cyan.b, 0.16)
                    Text {
                        id: badgeText
                        objectName: "worldGlobePillBadgeText"
                        anchors.centerIn: parent
                        text: pill.globeAtlas.t("Click to select", "Seçmek için tıkla")
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: pill.cyan
                    }
                }
            }
            Text {
                objectName: "worldGlobePillCountLine"
                Layout.fillWidth: true
                elide: Text.ElideRight
                maximumLineCount: 1
                text: pill.ui.pillCountLine
                font.pixelSize: 10
                color: Qt.rgba(1, 1, 1, 0.68)
            }
        }

        NimbSymbol {
            visible: !pill.ui.pillHasCountry
            name: "hand.draw.fill"
            size: 13
            color: pill.cyan
        }
        Text {
            objectName: "worldGlobePillHint"
            visible: !pill.ui.pillHasCountry
            Layout.fillWidth: true
            elide: Text.ElideRight
            maximumLineCount: 1
            text: pill.globeAtlas.t("Drag globe to spin · Scroll closer for more country names & borders",
                                    "Küreyi çevir · Yakınlaştırdıkça daha fazla ülke ismi ve sınırı gör")
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.84)
        }
    }
}
