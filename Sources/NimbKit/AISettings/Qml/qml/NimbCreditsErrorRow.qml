// The credits store's last error under a view's content: a warning symbol and
// the text on a rounded rectangle of danger at 16 % opacity. Hidden while the
// text is empty.
import QtQuick
import QtQuick.Layouts
import NimbKit

Rectangle {
    id: root
    property string text: ""
    property real inset: 8

    visible: text !== ""
    radius: 8
    color: NimbTheme.withOpacity(NimbTheme.danger, 0.16)
    implicitWidth: row.implicitWidth + 2 * inset
    implicitHeight: row.implicitHeight + 2 * inset

    RowLayout {
        id: row
        x: root.inset
        y: root.inset
        width: root.width - 2 * root.inset
        spacing: 6
        NimbSymbol {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: "exclamationmark.triangle.fill"
            size: 11
            color: NimbTheme.warning
        }
        Text {
            objectName: "errorText"
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: NimbTheme.textPrimary
            font.pixelSize: 11
        }
    }
}
