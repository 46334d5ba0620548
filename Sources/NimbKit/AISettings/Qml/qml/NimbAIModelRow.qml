// One model of the AI settings card's browser: name, badges, vendor and the
// selected mark, the summary, and chips for price class, memory or size and
// capabilities. Pressing it configures the model.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

AbstractButton {
    id: root
    required property string rowId
    required property string displayName
    required property string vendor
    required property string summaryText
    required property bool isRecommended
    required property bool isReady
    required property bool isSelected
    required property string priceLabel
    required property string priceTone
    required property string memoryText
    required property string memoryTone
    required property string capabilityText
    required property string capabilityTone
    property NimbAIUnifiedSettingsUIState card
    property color accentColor: NimbTheme.accent
    readonly property string lang: card ? card.language : ""

    objectName: "modelRow_" + rowId
    leftPadding: 10
    rightPadding: 10
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true

    background: Rectangle {
        radius: 9
        color: root.isSelected ? NimbTheme.surface3 : NimbTheme.surface1
        border.width: 1
        border.color: root.isSelected ? Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.8)
                                      : NimbTheme.borderSubtle
    }
    contentItem: Item {
        implicitHeight: rowContent.implicitHeight
        ColumnLayout {
            id: rowContent
            width: parent.width
            spacing: 5
            RowLayout {
                id: titleLine
                Layout.fillWidth: true
                spacing: 6
                // The name takes what the badges, vendor and mark leave.
                readonly property real others: (recommendedBadge.visible ? recommendedBadge.implicitWidth + spacing : 0)
                    + (readyBadge.visible ? readyBadge.implicitWidth + spacing : 0)
                    + vendorText.implicitWidth + spacing + 4
                    + (selectedMark.visible ? selectedMark.width + spacing : 0)
                Text {
                    Layout.preferredWidth: Math.max(40, Math.min(implicitWidth, root.availableWidth - titleLine.others))
                    text: root.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: NimbTheme.textPrimary
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                NimbCapsuleBadge {
                    id: recommendedBadge
                    visible: root.isRecommended
                    text: NimbQmlText.t("Recommended", "Önerilen", root.lang)
                    tint: root.accentColor
                    fillOpacity: 0.14
                    fontWeight: Font.Medium
                }
                NimbCapsuleBadge {
                    id: readyBadge
                    objectName: "readyChip"
                    visible: root.isReady
                    text: NimbQmlText.t("Ready on this computer", "Bu bilgisayarda hazır", root.lang)
                    tint: NimbTheme.success
                    fillOpacity: 0.14
                    fontWeight: Font.Medium
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                Text {
                    id: vendorText
                    text: root.vendor
                    textFormat: Text.PlainText
                    color: NimbTheme.textMuted
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                NimbSymbol {
                    id: selectedMark
                    objectName: "selectedMark"
                    visible: root.isSelected
                    name: "checkmark.circle.fill"
                    size: 13
                    color: root.accentColor
                }
            }
            Text {
                Layout.fillWidth: true
                visible: root.summaryText !== ""
                text: root.summaryText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: NimbTheme.textSecondary
                font.pixelSize: 11
            }
            NimbFlowLayout {
                Layout.fillWidth: true
                spacing: 5
                lineSpacing: 4
                NimbCapsuleBadge {
                    objectName: "priceChip"
                    text: root.priceLabel
                    tint: NimbAISettingsStyle.tone(root.priceTone, root.accentColor)
                    fillOpacity: 0.14
                    fontWeight: Font.Medium
                }
                NimbCapsuleBadge {
                    objectName: "memoryChip"
                    visible: root.memoryText !== ""
                    text: root.memoryText
                    tint: NimbAISettingsStyle.tone(root.memoryTone, root.accentColor)
                    fillOpacity: 0.14
                    fontWeight: Font.Medium
                }
                NimbCapsuleBadge {
                    objectName: "capabilityChip"
                    visible: root.capabilityText !== ""
                    text: root.capabilityText
                    tint: NimbAISettingsStyle.tone(root.capabilityTone, root.accentColor)
                    fillOpacity: 0.14
                    fontWeight: Font.Medium
                }
            }
        }
    }
    onClicked: card.chooseRow(rowId)
}
