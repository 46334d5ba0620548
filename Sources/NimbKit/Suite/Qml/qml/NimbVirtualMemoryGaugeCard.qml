// The virtual-memory gauge card: a header (title, state, live and capacity
// badges, which wrap, and up to three buttons for the memory application,
// beside the title group when they fit, else under it), the physical and
// virtual gauges (side by side from two 260-point columns) and four figure
// tiles (155-point columns). Everything shown comes from the state object.
pragma ComponentBehavior: Bound
import QtQuick
import NimbKit
import NimbSuite

NimbGlassCard {
    id: root
    required property NimbVirtualMemoryGaugeUIState uiState
    // The host application's accent: the physical memory gauge's tint.
    property color accentColor: NimbTheme.accent
    readonly property color statusColor: NimbSuiteStyle.tone(uiState.statusTint, accentColor)
    readonly property real innerWidth: Math.max(0, width - 2 * padding)
    readonly property real titleGroupIdealWidth: titleRow.implicitWidth + 7 + stateBadge.implicitWidth
                                                 + (liveBadge.visible ? 7 + liveBadge.implicitWidth : 0)
                                                 + (capacityBadge.visible ? 7 + capacityBadge.implicitWidth : 0)
    readonly property bool wideHeader: uiState.headerFitsOneRow(titleGroupIdealWidth,
                                                                 buttons.visible ? buttons.implicitWidth : 0,
                                                                 innerWidth)

    padding: 14
    cornerRadius: 13
    implicitWidth: 560

    component Badge: Rectangle {
        property alias text: label.text
        property color ink
        property bool mono: true
        property int weight: Font.DemiBold
        property real horizontalPadding: 6
        implicitWidth: label.implicitWidth + 2 * horizontalPadding
        implicitHeight: label.implicitHeight + 4
        radius: height / 2
        Text {
            id: label
            anchors.centerIn: parent
            color: parent.ink
            font.family: parent.mono ? "monospace" : ""
            font.pixelSize: 10
            font.weight: parent.weight
            textFormat: Text.PlainText
        }
    }

    Column {
        width: root.innerWidth
        spacing: 10

        Item {
            objectName: "cardHeader"
            width: parent.width
            implicitHeight: root.wideHeader ? Math.max(titleGroup.height, buttons.visible ? buttons.height : 0)
                                            : titleGroup.height + (buttons.visible ? 8 + buttons.height : 0)

            NimbFlowLayout {
                id: titleGroup
                objectName: "titleGroup"
                spacing: 7
                lineSpacing: 5
                width: root.wideHeader ? root.titleGroupIdealWidth : parent.width
                height: implicitHeight
                y: root.wideHeader ? (parent.height - height) / 2 : 0

                Row {
                    id: titleRow
                    spacing: 6
                    NimbSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "externaldrive.badge.timemachine"
                        size: 15
                        color: root.statusColor
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.uiState.title
                        color: NimbTheme.textPrimary
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        maximumLineCount: 1
                    }
                }
                Badge {
                    id: stateBadge
                    objectName: "stateBadge"
                    text: root.uiState.stateBadge
                    ink: root.statusColor
                    color: NimbSuiteStyle.withOpacity(root.statusColor, 0.22)
                    weight: Font.Bold
                    horizontalPadding: 7
                }
                Badge {
                    id: liveBadge
                    objectName: "liveBadge"
                    visible: root.uiState.showsLiveBadge
                    // A name, the same in every language.
                    text: "NimbVarro Live"
                    mono: false
                    ink: NimbTheme.success
                    color: NimbSuiteStyle.withOpacity(NimbTheme.success, 0.18)
                }
                Badge {
                    id: capacityBadge
                    objectName: "capacityBadge"
                    visible: root.uiState.capacityBadge !== ""
                    text: root.uiState.capacityBadge
                    ink: NimbTheme.textSecondary
                    color: NimbTheme.surface2
                }
            }

            Row {
                id: buttons
                objectName: "cardButtons"
                visible: root.uiState.showsButtons
                spacing: 6
                x: root.wideHeader ? parent.width - width : 0
                y: root.wideHeader ? (parent.height - height) / 2 : titleGroup.height + 8

                NimbGlassButton {
                    objectName: "offloadButton"
                    isActive: true
                    text: root.uiState.offloadTitle
                    symbol: "bolt.fill"
                    fontSize: 11
                    font.weight: Font.Bold
                    onClicked: root.uiState.smartOffload()
                }
                NimbGlassButton {
                    objectName: "thawButton"
                    visible: root.uiState.showsThaw
                    text: root.uiState.thawTitle
                    symbol: "sun.max.fill"
                    fontSize: 11
                    font.weight: Font.Bold
                    onClicked: root.uiState.thawAll()
                }
                NimbGlassButton {
                    objectName: "diskLabButton"
                    visible: root.uiState.showsDiskLab
                    // The name of NimbVarro's tool, the same in every language.
                    text: "Disk Lab"
                    symbol: "externaldrive.badge.timemachine"
                    fontSize: 11
                    font.weight: Font.Bold
                    onClicked: root.uiState.openDiskLab()
                }
            }
        }

        Grid {
            id: gauges
            objectName: "gaugeGrid"
            width: parent.width
            columns: root.uiState.gaugeColumns(width)
            columnSpacing: 14
            rowSpacing: 10
            readonly property real cellWidth: (width - (columns - 1) * columnSpacing) / columns

            NimbVirtualMemoryGauge {
                objectName: "physicalGauge"
                width: gauges.cellWidth
                uiState: root.uiState
                title: root.uiState.physicalTitle
                valueText: root.uiState.physicalValue
                fraction: root.uiState.physicalFraction
                tint: root.accentColor
            }
            NimbVirtualMemoryGauge {
                objectName: "virtualGauge"
                width: gauges.cellWidth
                uiState: root.uiState
                title: root.uiState.virtualTitle
                valueText: root.uiState.virtualValue
                fraction: root.uiState.virtualFraction
                tint: root.statusColor
            }
        }

        Grid {
            id: tiles
            objectName: "tileGrid"
            width: parent.width
            columns: root.uiState.tileColumns(width)
            spacing: 8
            readonly property real cellWidth: (width - (columns - 1) * spacing) / columns

            Repeater {
                model: root.uiState.tiles
                delegate: NimbVirtualMemoryStatTile {
                    required property var modelData
                    width: tiles.cellWidth
                    tile: modelData
                }
            }
        }
    }
}
