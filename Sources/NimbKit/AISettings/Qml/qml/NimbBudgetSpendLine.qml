// One spend line of the app budget summary: the label, the amount (figures of
// equal width) and, when a cap applies, the bar.
import QtQuick
import QtQuick.Layouts
import NimbKit
import NimbAISettings

ColumnLayout {
    id: root
    // A NimbBudgetSpendRow.
    property var row

    spacing: 4
    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Text {
            text: root.row ? root.row.label : ""
            color: NimbTheme.textSecondary
            font.pixelSize: 11
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "spendAmount"
            text: root.row ? root.row.amountText : ""
            color: root.row && root.row.capped ? NimbTheme.textPrimary : NimbTheme.textSecondary
            font.pixelSize: 11
            font.weight: root.row && root.row.capped ? Font.Medium : Font.Normal
        }
    }
    NimbCompactProgressBar {
        objectName: "spendBar"
        Layout.fillWidth: true
        visible: root.row ? root.row.capped : false
        ratio: root.row ? root.row.ratio : 0
        tint: NimbAISettingsStyle.tone(root.row ? root.row.tint : "", NimbTheme.success)
    }
}
