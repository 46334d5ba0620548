// The toast capsule: the message, and an Undo button when undo is offered and
// a deletion is on record. It catches clicks only while it offers undo;
// otherwise clicks pass through to the stage beneath.
import QtQuick
import NimbTV
import NimbKit

Item {
    id: root
    property string message: ""
    property bool isError: false
    property bool canUndo: false
    property bool showsUndoButton: false
    property string undoTitle: ""
    // The widest the capsule may grow; longer messages wrap to two lines.
    property real maxWidth: 600
    signal undoRequested()

    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 16

    MouseArea {
        // Swallows clicks on the capsule while undo is offered.
        anchors.fill: parent
        enabled: root.canUndo
        visible: root.canUndo
    }
    Rectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        color: root.isError ? NimbTheme.withOpacity(NimbTheme.danger, 0.92) : NimbTheme.toastNavy
        border.width: 0.9
        border.color: root.canUndo ? NimbTheme.withOpacity(NimbTheme.stageCyan, 0.55) : Qt.rgba(1, 1, 1, 0.22)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10
        Text {
            id: label
            objectName: "toastText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, root.maxWidth - 28 - (undoButton.visible ? undoButton.width + 10 : 0)))
            text: root.message
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            maximumLineCount: 2
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        Rectangle {
            id: undoButton
            objectName: "toastUndoButton"
            visible: root.showsUndoButton
            anchors.verticalCenter: parent.verticalCenter
            width: undoRow.implicitWidth + 18
            height: undoRow.implicitHeight + 8
            radius: height / 2
            color: NimbTheme.stageCyan
            Row {
                id: undoRow
                anchors.centerIn: parent
                spacing: 4
                NimbSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.uturn.backward"
                    size: 11
                    color: "black"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.undoTitle
                    textFormat: Text.PlainText
                    color: "black"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.undoRequested()
            }
        }
    }
}
