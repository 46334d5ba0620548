// One back end of the AI settings card's own-key section: its symbol, a check
// while it is the configured one, its title and subtitle. Pressing it chooses
// the back end with its default endpoint and model.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

AbstractButton {
    id: root
    property NimbAIUnifiedSettingsUIState card
    property string provider: ""
    property string title: ""
    property string subtitle: ""
    property string symbolName: ""
    property color accentColor: NimbTheme.accent
    readonly property bool selected: card ? card.provider === provider : false

    objectName: "providerTile_" + provider
    padding: 10
    hoverEnabled: true
    background: Rectangle {
        radius: 10
        color: root.selected ? NimbTheme.surface3 : NimbTheme.surface1
        border.width: 1
        border.color: root.selected ? Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.85)
                                    : NimbTheme.borderSubtle
    }
    contentItem: ColumnLayout {
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            NimbSymbol {
                name: root.symbolName
                size: 12
                color: root.selected ? root.accentColor : NimbTheme.textSecondary
            }
            Item { Layout.fillWidth: true }
            NimbSymbol {
                objectName: "providerCheck"
                visible: root.selected
                name: "checkmark.circle.fill"
                size: 12
                color: root.accentColor
            }
        }
        Text {
            Layout.fillWidth: true
            text: root.title
            elide: Text.ElideRight
            color: NimbTheme.textPrimary
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            text: root.subtitle
            elide: Text.ElideRight
            color: NimbTheme.textSecondary
            font.pixelSize: 11
        }
    }
    onClicked: card.selectProvider(provider)
}
