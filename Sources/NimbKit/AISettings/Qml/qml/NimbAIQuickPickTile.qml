// One quick choice of the AI settings card: its title and badge ("✓ Selected"
// while its model is the configured one), what it is good for and the model it
// resolved to. Pressing it configures that model.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

AbstractButton {
    id: root
    required property string kind
    required property string title
    required property string badge
    required property string badgeTone
    required property string description
    required property string rowId
    required property string displayName
    required property bool isSelected
    property NimbAIUnifiedSettingsUIState card
    property color accentColor: NimbTheme.accent

    objectName: "quickPick_" + kind
    padding: 11
    hoverEnabled: true
    implicitHeight: Math.max(84, tileContent.implicitHeight + 22)

    background: Rectangle {
        radius: 11
        color: root.isSelected ? Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.16)
                               : NimbTheme.surface1
        border.width: 1
        border.color: root.isSelected ? Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.8)
                                      : NimbTheme.borderSubtle
    }
    contentItem: Item {
        implicitHeight: tileContent.implicitHeight
        ColumnLayout {
            id: tileContent
            width: parent.width
            spacing: 5
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    text: root.title
                    elide: Text.ElideRight
                    color: NimbTheme.textPrimary
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                NimbCapsuleBadge {
                    objectName: "quickPickBadge"
                    text: root.badge
                    tint: NimbAISettingsStyle.tone(root.badgeTone, root.accentColor)
                    fillOpacity: 0.15
                    horizontalInset: 6.5
                }
            }
            Text {
                Layout.fillWidth: true
                text: root.description
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: NimbTheme.textSecondary
                font.pixelSize: 11
            }
            Text {
                objectName: "quickPickModel"
                Layout.fillWidth: true
                text: root.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: NimbTheme.textMuted
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
    }
    onClicked: card.chooseRow(rowId)
}
