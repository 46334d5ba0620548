// The record control of the player chrome. Idle: a dark capsule with the
// record button (an open-ended recording) and the options menu (fixed
// lengths, replay clips, the rewind buffer, quality, format and folder).
// Recording: a red capsule with the running time (and, in the full look, the
// size written so far and a Stop pill) that stops the recording when pressed.
// Everything it shows and does goes through its DVRRecordControlUIState.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
import NimbTV

Item {
    id: control
    objectName: "dvrRecordControl"
    property NimbTVViewModel viewModel: null
    property bool compact: false
    property color recRed: Qt.rgba(255 / 255, 77 / 255, 109 / 255, 1)
    readonly property DVRRecordControlUIState ui: DVRRecordControlUIState { viewModel: control.viewModel }
    function t(en, tr) { return NimbQmlText.t(en, tr, control.viewModel ? control.viewModel.language : "") }

    implicitWidth: ui.isRecording ? recordingFace.implicitWidth : idleFace.implicitWidth
    implicitHeight: ui.isRecording ? recordingFace.implicitHeight : idleFace.implicitHeight

    component Dot: Rectangle {
        width: 7
        height: 7
        radius: 3.5
        color: control.recRed
    }

    // --- recording face ---
    AbstractButton {
        id: recordingFace
        objectName: "dvrStopButton"
        visible: control.ui.isRecording
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        leftPadding: 9
        rightPadding: 9
        topPadding: 5
        bottomPadding: 5
        ToolTip.visible: hovered
        ToolTip.text: control.ui.stopTooltip
        ToolTip.delay: 500
        onClicked: control.ui.record(0)
        background: Rectangle {
            radius: height / 2
            color: Qt.rgba(control.recRed.r, control.recRed.g, control.recRed.b, 0.52)
            border.width: 1
            border.color: control.recRed
        }
        contentItem: Row {
            spacing: 5
            Dot { anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "dvrElapsedText"
                anchors.verticalCenter: parent.verticalCenter
                text: control.compact ? "REC " + control.ui.elapsedText : control.ui.elapsedText
                color: "white"
                font.pixelSize: 11
                font.weight: Font.Black
                font.family: "monospace"
            }
            Text {
                objectName: "dvrSizeText"
                visible: !control.compact && text !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: control.ui.sizeText
                color: Qt.rgba(1, 1, 1, 0.86)
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.family: "monospace"
            }
            Rectangle {
                objectName: "dvrStopPill"
                visible: !control.compact
                anchors.verticalCenter: parent.verticalCenter
                width: stopText.implicitWidth + 10
                height: stopText.implicitHeight + 2
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.28)
                Text {
                    id: stopText
                    anchors.centerIn: parent
                    text: control.t("Stop", "Durdur")
                    color: "white"
                    font.pixelSize: 10
                    font.bold: true
                }
            }
        }
    }

    // --- idle face ---
    Rectangle {
        id: idleFace
        objectName: "dvrIdleFace"
        visible: !control.ui.isRecording
        implicitWidth: idleRow.implicitWidth
        implicitHeight: idleRow.implicitHeight
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.48)
        border.width: 0.9
        border.color: Qt.rgba(control.recRed.r, control.recRed.g, control.recRed.b, 0.45)

        Row {
            id: idleRow
            spacing: 0
            AbstractButton {
                id: recordButton
                objectName: "dvrRecordButton"
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                leftPadding: 9
                rightPadding: 6
                topPadding: 5
                bottomPadding: 5
                ToolTip.visible: hovered
                ToolTip.text: control.t("Record Current Broadcast (Ctrl+Shift+R)", "Aktif Yayını Kaydet (Ctrl+Shift+R)")
                ToolTip.delay: 500
                onClicked: control.ui.record(0)
                background: Item {}
                contentItem: Row {
                    spacing: 5
                    Dot { anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "dvrRecordText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: control.compact ? "REC" : control.t("Record", "Kaydet")
                        color: Qt.rgba(1, 1, 1, 0.92)
                        font.pixelSize: control.compact ? 10 : 11
                        font.bold: true
                    }
                }
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 0.8
                height: 14
                color: Qt.rgba(1, 1, 1, 0.18)
            }
            AbstractButton {
                id: optionsButton
                objectName: "dvrOptionsButton"
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                leftPadding: 5
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                ToolTip.visible: hovered && !optionsMenu.visible
                ToolTip.text: control.t("Recording Quality, Duration, Format & Folder Options",
                                        "Kayıt Kalitesi, Süre, Format ve Klasör Seçenekleri")
                ToolTip.delay: 500
                onClicked: optionsMenu.popup(optionsButton, 0, optionsButton.height + 4)
                background: Item {}
                contentItem: NimbSymbol {
                    implicitWidth: 8.5
                    implicitHeight: 8.5
                    name: "chevron.down"
                    size: 8.5
                    lineWidth: 2.6
                    color: Qt.rgba(1, 1, 1, 0.75)
                }
            }
        }
    }

    NimbMenu {
        id: optionsMenu
        objectName: "dvrOptionsMenu"
        NimbMenuItem {
            objectName: "dvrMenuUntilStopped"
            text: control.t("Record Until Stopped", "Durdurana Kadar Kaydet")
            onTriggered: control.ui.record(0)
        }
        NimbMenuItem {
            text: control.t("Record 15 Minutes", "15 Dakika Kaydet")
            onTriggered: control.ui.record(15)
        }
        NimbMenuItem {
            text: control.t("Record 30 Minutes", "30 Dakika Kaydet")
            onTriggered: control.ui.record(30)
        }
        NimbMenuItem {
            text: control.t("Record 60 Minutes", "60 Dakika Kaydet")
            onTriggered: control.ui.record(60)
        }
        NimbMenuItem {
            text: control.t("Record 120 Minutes", "120 Dakika Kaydet")
            onTriggered: control.ui.record(120)
        }
        MenuSeparator {}
        NimbMenuItem {
            objectName: "dvrMenuReplay"
            text: control.ui.replayText
            onTriggered: control.ui.saveReplay(0)
        }
        NimbMenu {
            id: rewindMenu
            title: control.ui.rewindTitle
            NimbMenuItem {
                objectName: "dvrMenuRewindToggle"
                text: control.ui.rewindToggleText
                onTriggered: control.ui.toggleRewindBuffer()
            }
            MenuSeparator {}
            Instantiator {
                model: control.ui.bufferEntries
                delegate: NimbMenuItem {
                    required property var modelData
                    objectName: "dvrMenuBuffer"
                    text: modelData.text
                    onTriggered: control.ui.setBufferMinutes(modelData.minutes)
                }
                onObjectAdded: (index, object) => rewindMenu.insertItem(2 + index, object)
                onObjectRemoved: (index, object) => rewindMenu.removeItem(object)
            }
            MenuSeparator {}
            NimbMenuItem {
                text: control.t("Save Last 30 Seconds", "Son 30 Saniyeyi Kaydet")
                onTriggered: control.ui.saveReplay(30)
            }
            NimbMenuItem {
                text: control.t("Save Last 1 Minute", "Son 1 Dakikayı Kaydet")
                onTriggered: control.ui.saveReplay(60)
            }
            NimbMenuItem {
                text: control.t("Save Last 3 Minutes", "Son 3 Dakikayı Kaydet")
                onTriggered: control.ui.saveReplay(180)
            }
        }
        MenuSeparator {}
        NimbMenu {
            id: qualityMenu
            title: control.ui.qualityTitle
            Instantiator {
                model: control.ui.qualityEntries
                delegate: NimbMenuItem {
                    required property var modelData
                    text: modelData.text
                    onTriggered: control.ui.chooseQuality(modelData.raw)
                }
                onObjectAdded: (index, object) => qualityMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => qualityMenu.removeItem(object)
            }
        }
        NimbMenu {
            id: formatMenu
            title: control.ui.formatTitle
            Instantiator {
                model: control.ui.formatEntries
                delegate: NimbMenuItem {
                    required property var modelData
                    text: modelData.text
                    onTriggered: control.ui.chooseFormat(modelData.raw)
                }
                onObjectAdded: (index, object) => formatMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => formatMenu.removeItem(object)
            }
        }
        NimbMenuItem {
            text: control.t("Choose Save Folder...", "Kayıt Klasörü Seç...")
            onTriggered: control.ui.chooseFolder()
        }
        NimbMenuItem {
            text: control.t("Open Recordings Folder", "Kayıt Klasörünü Aç")
            onTriggered: control.ui.openFolder()
        }
        MenuSeparator {}
        NimbMenuItem {
            objectName: "dvrMenuShowRecordings"
            text: control.t("Show My Recordings", "Kayıtlarım Panelini Aç")
            onTriggered: control.ui.showMyRecordings()
        }
    }
}
