// A compact picker for the sidebar's dark glass: the choice in white and a
// small up-down mark, in place of the light desktop default.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

ComboBox {
    id: picker
    font.pixelSize: 12
    focusPolicy: Qt.NoFocus
    leftPadding: 8
    rightPadding: 20
    topPadding: 4
    bottomPadding: 4
    background: Rectangle {
        radius: 7
        color: NimbTheme.surface2
        border.width: 1
        border.color: NimbTheme.borderSubtle
    }
    contentItem: Text {
        text: picker.displayText
        textFormat: Text.PlainText
        font: picker.font
        color: "white"
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    indicator: NimbSymbol {
        x: picker.width - width - 7
        y: (picker.height - height) / 2
        name: "chevron.up.chevron.down"
        size: 9
        color: Qt.rgba(1, 1, 1, 0.6)
    }
}
