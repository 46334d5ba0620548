// A modal question in the window's dark glass look: a title, a message and two
// buttons, the confirming one on the right. The texts come from the caller, so
// they follow its language also while the question is open. Confirm emits
// `confirmed`; Cancel, Esc and every other way of closing emit `cancelled`.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import NimbKit

Popup {
    id: root
    property string title: ""
    property string message: ""
    property string confirmText: ""
    property string cancelText: ""
    signal confirmed()
    signal cancelled()

    // Set by the confirm button just before it closes the question.
    property bool answeredYes: false

    function confirm() {
        answeredYes = true
        close()
    }

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 3) : 0
    width: 360
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 18

    onOpened: answeredYes = false
    onClosed: answeredYes ? confirmed() : cancelled()

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle {
        radius: 14
        color: Qt.rgba(0.06, 0.08, 0.16, 0.97)
        border.width: 1
        border.color: NimbTheme.borderStrong
    }

    contentItem: ColumnLayout {
        spacing: 10
        Text {
            objectName: "confirmDialogTitle"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: NimbTheme.textPrimary
        }
        Text {
            objectName: "confirmDialogMessage"
            Layout.fillWidth: true
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            lineHeight: 1.15
            color: NimbTheme.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 8
            Item { Layout.fillWidth: true }
            NimbGlassButton {
                objectName: "confirmDialogCancel"
                text: root.cancelText
                onClicked: root.close()
            }
            NimbPrimaryButton {
                objectName: "confirmDialogContinue"
                text: root.confirmText
                onClicked: root.confirm()
            }
        }
    }
}
