// The director console: the main window's stage while the broadcast plays on
// the second screen. A status card names the screen and what is on, with the
// way back to this computer; the broadcast guide (when it is plugged in) takes
// the space below, so the window serves as the desk for the other screen.
import QtQuick
import QtQuick.Layouts
import NimbTV
import NimbKit

Item {
    id: console
    objectName: "directorConsole"
    required property MainNimbTVViewBase view

    readonly property SecondScreenConsoleUIState consoleState: SecondScreenConsoleUIState { viewModel: console.view.viewModel }

    NimbGroundBackground {
        anchors.fill: parent
        paletteName: NimbTheme.paletteName
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 58
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.bottomMargin: 96
        spacing: 16

        Rectangle {
            objectName: "directorStatusCard"
            Layout.fillWidth: true
            implicitHeight: statusRow.implicitHeight + 28
            radius: 14
            color: Qt.rgba(0.08, 0.09, 0.16, 0.62)
            border.width: 1
            border.color: NimbTheme.borderSubtle

            RowLayout {
                id: statusRow
                anchors.fill: parent
                anchors.margins: 14
                spacing: 10

                NimbSymbol {
                    Layout.alignment: Qt.AlignVCenter
                    name: "tv.and.mediabox"
                    size: 22
                    lineWidth: 2.4
                    color: NimbTheme.stageCyan
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignVCenter
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "directorTitle"
                        Layout.fillWidth: true
                        text: console.consoleState.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "white"
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        objectName: "directorSubtitle"
                        Layout.fillWidth: true
                        text: console.consoleState.subtitle
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: Qt.rgba(1, 1, 1, 0.72)
                        font.pixelSize: 11
                    }
                }
                NimbPrimaryButton {
                    id: returnButton
                    objectName: "directorReturnButton"
                    Layout.alignment: Qt.AlignVCenter
                    text: console.consoleState.returnTitle
                    onClicked: console.consoleState.returnVideo()
                    contentItem: Item {
                        implicitWidth: returnRow.implicitWidth
                        implicitHeight: returnRow.implicitHeight
                        Row {
                            id: returnRow
                            anchors.centerIn: parent
                            spacing: 6
                            NimbSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow.uturn.backward"
                                size: 13
                                lineWidth: 2.4
                                color: Qt.rgba(0, 0, 0, 0.9)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: returnButton.text
                                font: returnButton.font
                                color: Qt.rgba(0, 0, 0, 0.9)
                            }
                        }
                    }
                }
            }
        }

        // The broadcast guide, as its own view draws it; absent until it is plugged in.
        Loader {
            objectName: "directorGuide"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: console.view.guideComponent
        }
    }
}
