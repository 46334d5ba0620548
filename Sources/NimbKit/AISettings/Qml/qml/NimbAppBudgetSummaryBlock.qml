// How much of its spending caps the current application used today and this
// month, with the account's budget warnings. Read-only; the parent hands in the
// credits store's current values and redraws it when they change.
import QtQuick
import QtQuick.Layouts
import NimbKit
import NimbAISettings

ColumnLayout {
    id: root
    property string appName: ""
    // A NimbAppBudgetStatus, or nothing.
    property var budget
    // A list model of NimbBudgetWarning (message, isCritical).
    property var warnings
    property string language: ""

    spacing: 8

    NimbAppBudgetSummaryUIState {
        id: summary
        appName: root.appName
        budget: root.budget
        language: root.language
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        NimbSymbol {
            name: "gauge.with.dots.needle.33percent"
            size: 11
            color: NimbTheme.textSecondary
        }
        Text {
            objectName: "summaryTitle"
            text: summary.title
            textFormat: Text.PlainText
            color: NimbTheme.textPrimary
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        NimbCapsuleBadge {
            objectName: "summaryBadge"
            visible: summary.badgeText !== ""
            text: summary.badgeText
            tint: NimbAISettingsStyle.tone(summary.badgeTone, NimbTheme.warning)
        }
    }

    Text {
        objectName: "summaryNoBudget"
        Layout.fillWidth: true
        visible: !summary.hasBudget
        text: summary.noBudgetText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: NimbTheme.textMuted
        font.pixelSize: 11
    }
    NimbBudgetSpendLine {
        objectName: "summaryToday"
        Layout.fillWidth: true
        visible: summary.hasBudget
        row: summary.today
    }
    NimbBudgetSpendLine {
        objectName: "summaryMonth"
        Layout.fillWidth: true
        visible: summary.hasBudget
        row: summary.month
    }

    ColumnLayout {
        objectName: "summaryWarnings"
        Layout.fillWidth: true
        visible: warningRows.count > 0
        spacing: 5
        Repeater {
            id: warningRows
            model: root.warnings
            delegate: Rectangle {
                id: warningRow
                required property string message
                required property bool isCritical
                readonly property color tint: isCritical ? NimbTheme.danger : NimbTheme.warning
                Layout.fillWidth: true
                implicitHeight: warningLine.implicitHeight + 12
                radius: 8
                color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
                border.width: 1
                border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.32)
                RowLayout {
                    id: warningLine
                    x: 8
                    y: 6
                    width: parent.width - 16
                    spacing: 6
                    NimbSymbol {
                        objectName: "warningSymbol"
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 1
                        name: warningRow.isCritical ? "exclamationmark.octagon.fill" : "exclamationmark.triangle.fill"
                        size: 11
                        color: warningRow.tint
                    }
                    Text {
                        Layout.fillWidth: true
                        text: warningRow.message
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: NimbTheme.textPrimary
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
