// The PIN prompt over the stage: a shield, the prompt's title, a masked field
// and Cancel / Unlock. It compares nothing: the typed text goes to the view
// model, which keeps the wrong-PIN back-off and says what went wrong in its
// toast; a refused text empties the field and the panel shakes. A click
// beside the panel dismisses the prompt like Cancel. The field takes the
// keyboard as the prompt appears, so no key reaches the television behind
// it; Return submits and Escape cancels.
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import NimbKit
import NimbTV

Item {
    id: root
    objectName: "pinUnlockOverlay"
    required property PINEntryUIState ui
    readonly property color orange: Qt.rgba(255 / 255, 169 / 255, 92 / 255, 1)

    MouseArea {
        anchors.fill: parent
        onClicked: root.ui.cancel()
    }

    Item {
        id: panel
        objectName: "pinPanel"
        width: 300
        height: stack.implicitHeight + 44
        x: (root.width - width) / 2
        y: (root.height - height) / 2

        // Swallows clicks on the panel itself.
        MouseArea { anchors.fill: parent }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 12
            radius: 18
            color: Qt.rgba(0, 0, 0, 0.35)
            scale: 1.04
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: Qt.rgba(11 / 255, 17 / 255, 40 / 255, 0.94)
            border.width: 1
            border.color: Qt.rgba(root.orange.r, root.orange.g, root.orange.b, 0.45)
        }

        ColumnLayout {
            id: stack
            anchors.fill: parent
            anchors.margins: 22
            spacing: 14

            Shape {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 28
                Layout.preferredHeight: 32
                ShapePath {
                    strokeWidth: 0
                    fillColor: root.orange
                    PathSvg { path: "M14 0 L28 5 L28 15 Q28 27 14 32 Q0 27 0 15 L0 5 Z" }
                }
                ShapePath {
                    strokeWidth: 0
                    fillColor: Qt.rgba(11 / 255, 17 / 255, 40 / 255, 1)
                    PathSvg { path: "M9 14 L19 14 L19 23 L9 23 Z M10.5 14 L10.5 11 Q10.5 7.5 14 7.5 Q17.5 7.5 17.5 11 L17.5 14 L16 14 L16 11 Q16 9 14 9 Q12 9 12 11 L12 14 Z" }
                }
            }
            Text {
                objectName: "pinTitle"
                Layout.fillWidth: true
                text: root.ui.title
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                font.bold: true
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            NimbGlassTextField {
                id: field
                objectName: "pinField"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 140
                echoMode: TextInput.Password
                horizontalAlignment: TextInput.AlignHCenter
                placeholderText: "\u2022\u2022\u2022\u2022"
                text: root.ui.code
                onTextEdited: root.ui.code = text
                // Handled here, so the field keeps the keyboard after a refusal.
                Keys.onReturnPressed: root.ui.submit()
                Keys.onEnterPressed: root.ui.submit()
                Keys.onEscapePressed: root.ui.cancel()
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                NimbGlassButton {
                    objectName: "pinCancelButton"
                    text: root.ui.cancelText
                    onClicked: root.ui.cancel()
                }
                NimbPrimaryButton {
                    objectName: "pinUnlockButton"
                    text: root.ui.unlockText
                    enabled: root.ui.canUnlock
                    opacity: enabled ? 1 : 0.45
                    onClicked: root.ui.submit()
                }
            }
        }

        // A refused PIN shakes the panel sideways.
        transform: Translate { id: shakeShift }
        SequentialAnimation {
            id: shake
            NumberAnimation { target: shakeShift; property: "x"; to: -10; duration: 45 }
            NumberAnimation { target: shakeShift; property: "x"; to: 10; duration: 70 }
            NumberAnimation { target: shakeShift; property: "x"; to: -6; duration: 60 }
            NumberAnimation { target: shakeShift; property: "x"; to: 0; duration: 45 }
        }
        Connections {
            target: root.ui
            function onRefused() { shake.restart() }
        }
    }

    // The field takes the keyboard on the next turn of the event loop.
    Timer {
        interval: 0
        running: true
        onTriggered: field.forceActiveFocus()
    }
}
