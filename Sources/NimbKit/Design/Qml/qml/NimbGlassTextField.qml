// A text field on glass: 12.5-point text in textPrimary, padded, on surface2
// in a rounded rectangle with a subtle border; no platform bezel.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

TextField {
    id: root
    property real cornerRadius: 8
    property real horizontalPadding: 10
    property real verticalPadding: 6
    leftPadding: horizontalPadding
    rightPadding: horizontalPadding
    topPadding: verticalPadding
    bottomPadding: verticalPadding
    font.pixelSize: 13
    color: NimbTheme.textPrimary
    placeholderTextColor: NimbTheme.textMuted
    selectByMouse: true
    background: Rectangle {
        radius: root.cornerRadius
        color: NimbTheme.surface2
        border.width: 1
        border.color: NimbTheme.borderSubtle
    }
}
