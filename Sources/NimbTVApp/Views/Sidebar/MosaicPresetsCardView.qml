// Saved multiview walls: a name field that saves the wall on the stage (else
// the profile's first channels) under that name, and one row per saved wall
// that launches it, with a button that deletes it (undoable). The field's
// text lives in the card's own MosaicCardUIState.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "mosaicPresetsCard"
    property NimbTVViewModel viewModel
    property color cyan: NimbTheme.stageCyan
    readonly property MosaicCardUIState ui: MosaicCardUIState { viewModel: card.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }

    implicitWidth: 348
    padding: 11
    cornerRadius: 12

    Column {
        width: parent.width
        spacing: 8

        RowLayout {
            width: parent.width
            NimbSymbol { name: "square.grid.2x2"; size: 12; color: card.cyan }
            Text {
                Layout.fillWidth: true
                text: card.t("Multiview Mosaic Walls", "Kayıtlı Mozaik Duvarları")
                elide: Text.ElideRight
                font.pixelSize: 12
                font.bold: true
                color: card.cyan
            }
            Text {
                objectName: "mosaicPresetCount"
                text: String(card.ui.presets ? card.ui.presets.count : 0)
                font.pixelSize: 10
                font.bold: true
                font.family: "monospace"
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }

        RowLayout {
            width: parent.width
            spacing: 6
            NimbGlassTextField {
                id: nameField
                objectName: "mosaicNameField"
                Layout.fillWidth: true
                font.pixelSize: 12
                verticalPadding: 4
                placeholderText: card.t("e.g. News Wall, Focus Wall", "ör. Haber Duvarı, Odak Duvarı")
                text: card.ui.presetName
                onTextEdited: card.ui.presetName = text
                onAccepted: card.ui.savePreset()
            }
            NimbGlassButton {
                objectName: "mosaicSaveButton"
                text: card.t("Save", "Kaydet")
                fontSize: 11.5
                topPadding: 4
                bottomPadding: 4
                enabled: card.ui.canSave
                onClicked: card.ui.savePreset()
            }
        }

        Column {
            visible: !!card.ui.presets && card.ui.presets.count > 0
            width: parent.width
            spacing: 5
            Repeater {
                model: card.ui.presets
                Rectangle {
                    id: presetRow
                    required property var presetID
                    required property string name
                    required property string layoutBadge
                    required property string channelCountText
                    required property color accentColor
                    objectName: "mosaicPresetRow"
                    width: parent ? parent.width : 0
                    implicitHeight: rowLayout.implicitHeight + 12
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.055)
                    RowLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 7
                        AbstractButton {
                            objectName: "mosaicLaunchButton"
                            Layout.fillWidth: true
                            focusPolicy: Qt.NoFocus
                            onClicked: card.viewModel.multiview.launchMosaicPresetID(presetRow.presetID)
                            contentItem: RowLayout {
                                spacing: 6
                                Rectangle {
                                    implicitWidth: badgeText.implicitWidth + 12
                                    implicitHeight: badgeText.implicitHeight + 4
                                    radius: height / 2
                                    color: Qt.rgba(presetRow.accentColor.r, presetRow.accentColor.g,
                                                   presetRow.accentColor.b, 0.45)
                                    Text {
                                        id: badgeText
                                        objectName: "mosaicLayoutBadge"
                                        anchors.centerIn: parent
                                        text: presetRow.layoutBadge
                                        font.pixelSize: 10
                                        font.weight: Font.Black
                                        font.family: "monospace"
                                        color: "white"
                                    }
                                }
                                Text {
                                    objectName: "mosaicPresetName"
                                    Layout.fillWidth: true
                                    text: presetRow.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: "white"
                                }
                                Text {
                                    text: presetRow.channelCountText
                                    font.pixelSize: 10
                                    font.family: "monospace"
                                    color: Qt.rgba(1, 1, 1, 0.5)
                                }
                            }
                        }
                        AbstractButton {
                            objectName: "mosaicDeleteButton"
                            focusPolicy: Qt.NoFocus
                            onClicked: card.viewModel.multiview.deleteMosaicPreset(presetRow.presetID)
                            contentItem: NimbSymbol { name: "xmark.circle.fill"; size: 12; color: Qt.rgba(1, 1, 1, 0.42) }
                        }
                    }
                }
            }
        }
    }
}
