// The memory application's offload as it runs: a header (spinner or check
// seal, step badge, phase title, byte counts, percentage, Cancel or close), a
// progress bar, an optional detail line and, in the full form, four step
// pills. Everything shown comes from the state object; the bar's fill never
// passes its track.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import NimbKit
import NimbSuite

Rectangle {
    id: root
    required property NimbOffloadProgressBannerUIState uiState
    readonly property bool compact: uiState.compact
    readonly property color accent: NimbSuiteStyle.tone(uiState.accentTint, NimbTheme.accent)
    readonly property real horizontalPadding: compact ? 10 : 14
    readonly property real verticalPadding: compact ? 8 : 10

    radius: compact ? 10 : 11
    color: NimbSuiteStyle.withOpacity(accent, 0.12)
    border.width: 1
    border.color: NimbSuiteStyle.withOpacity(accent, 0.40)
    implicitWidth: 520
    implicitHeight: column.implicitHeight + 2 * verticalPadding

    Column {
        id: column
        x: root.horizontalPadding
        y: root.verticalPadding
        width: root.width - 2 * root.horizontalPadding
        spacing: root.compact ? 6 : 8

        RowLayout {
            width: parent.width
            spacing: 8

            Item {
                Layout.preferredWidth: root.compact ? 12 : 14
                Layout.preferredHeight: root.compact ? 12 : 14
                NimbSymbol {
                    objectName: "spinner"
                    anchors.centerIn: parent
                    visible: root.uiState.showsSpinner
                    name: "arrow.clockwise"
                    size: parent.width
                    color: NimbTheme.textSecondary
                    lineWidth: 2.2
                    RotationAnimator on rotation {
                        running: root.uiState.showsSpinner
                        from: 0
                        to: 360
                        duration: 900
                        loops: Animation.Infinite
                    }
                }
                NimbSymbol {
                    objectName: "doneSeal"
                    anchors.centerIn: parent
                    visible: !root.uiState.showsSpinner
                    name: "checkmark.seal.fill"
                    size: parent.width
                    color: NimbTheme.success
                }
            }
            Rectangle {
                Layout.preferredWidth: badge.implicitWidth + 12
                Layout.preferredHeight: badge.implicitHeight + 4
                radius: height / 2
                color: NimbSuiteStyle.withOpacity(root.accent, 0.24)
                Text {
                    id: badge
                    objectName: "stepBadge"
                    anchors.centerIn: parent
                    text: root.uiState.badgeText
                    color: root.accent
                    font.family: "monospace"
                    font.weight: Font.Bold
                    font.pixelSize: root.compact ? 9 : 10
                }
            }
            Text {
                objectName: "phaseTitle"
                Layout.fillWidth: true
                Layout.minimumWidth: 4
                text: root.uiState.phaseTitle
                textFormat: Text.PlainText
                color: NimbTheme.textPrimary
                font.weight: Font.DemiBold
                font.pixelSize: root.compact ? 11 : 13
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "byteCounts"
                visible: root.uiState.bytesText !== ""
                text: root.uiState.bytesText
                color: NimbTheme.textSecondary
                font.family: "monospace"
                font.weight: Font.DemiBold
                font.pixelSize: root.compact ? 10 : 11
            }
            Text {
                objectName: "percent"
                text: root.uiState.percentText
                color: root.accent
                font.family: "monospace"
                font.weight: Font.Bold
                font.pixelSize: root.compact ? 11 : 12
            }
            NimbGlassButton {
                objectName: "cancelButton"
                visible: root.uiState.button === "cancel"
                text: root.uiState.cancelTitle
                fontSize: root.compact ? 9.5 : 10.5
                font.weight: Font.DemiBold
                onClicked: root.uiState.cancel()
            }
            NimbSymbol {
                objectName: "closeButton"
                visible: root.uiState.button === "close"
                name: "xmark"
                size: 9.5
                color: NimbTheme.textMuted
                lineWidth: 2.6
                TapHandler {
                    onTapped: root.uiState.dismiss()
                }
            }
        }

        Item {
            id: track
            objectName: "progressTrack"
            width: parent.width
            height: root.compact ? 5 : 7
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.10)
            }
            Rectangle {
                objectName: "progressFill"
                height: parent.height
                width: root.uiState.fillWidth(track.width)
                radius: height / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: NimbSuiteStyle.withOpacity(root.accent, 0.75) }
                    GradientStop { position: 1; color: root.accent }
                }
            }
        }

        Text {
            objectName: "detail"
            width: parent.width
            visible: root.uiState.detailText !== ""
            text: root.uiState.detailText
            textFormat: Text.PlainText
            color: NimbTheme.textSecondary
            font.family: "monospace"
            font.pixelSize: root.compact ? 10 : 11
            wrapMode: root.compact ? Text.Wrap : Text.NoWrap
            maximumLineCount: root.compact ? 2 : 1
            elide: Text.ElideRight
        }

        Grid {
            id: pills
            objectName: "stepPills"
            visible: !root.compact
            width: parent.width
            columns: root.uiState.pillColumns(width)
            spacing: 6
            readonly property real cellWidth: (width - (columns - 1) * spacing) / columns

            Repeater {
                model: root.uiState.pills
                delegate: Rectangle {
                    id: pill
                    required property var modelData
                    readonly property color tint: NimbSuiteStyle.tone(modelData.tint, NimbTheme.accent)
                    objectName: "pill-" + modelData.state
                    width: pills.cellWidth
                    implicitHeight: pillRow.implicitHeight + 6
                    radius: height / 2
                    color: NimbSuiteStyle.withOpacity(tint, modelData.fillOpacity)
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 4
                        NimbSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: pill.modelData.symbol
                            size: 9.5
                            color: pill.tint
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: pill.modelData.title
                            color: pill.tint
                            font.pixelSize: 10
                            font.weight: pill.modelData.semibold ? Font.DemiBold : Font.Normal
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
