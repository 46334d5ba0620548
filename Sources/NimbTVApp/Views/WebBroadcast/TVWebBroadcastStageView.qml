// The official web player over the whole stage: the broadcaster's page
// (NimbWebBroadcastRepresentable, never muted here) behind a floating control
// bar along the bottom edge. The bar shows the loading state, the title, the
// "Official Web Player" badge and the last confirmation line, and carries the
// source menu, the ad shield and video focus switches, the record button,
// full screen, Open in Browser and Close.
//
// Properties in: the page address, its title and the root view (`view`), which
// gives the language, the full-screen state and the view model. The view
// state (switches, page status, confirmation line) is this stage's own: made
// when the stage is made, gone with it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Rectangle {
    id: root
    objectName: "webBroadcastStage"
    required property MainNimbTVViewBase view
    required property url url
    required property string title

    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 255 / 255, 1)
    readonly property color shieldGreen: Qt.rgba(44 / 255, 230 / 255, 168 / 255, 1)
    readonly property TVWebBroadcastUIState uiState: TVWebBroadcastUIState {}
    readonly property bool isBusy: uiState.isLoading || uiState.isShieldCompiling

    color: "black"

    // A switch of the bar: symbol and text on a capsule, coloured by its state.
    component SwitchButton: AbstractButton {
        id: switchButton
        property bool switchedOn: false
        property color tint: "white"
        property real fillOpacity: 0.16
        property real outlineOpacity: 0.42
        property real offInk: 0.68
        property string symbol: ""
        property string help: ""
        readonly property color ink: switchedOn ? tint : Qt.rgba(1, 1, 1, offInk)
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        ToolTip.delay: 500
        background: Rectangle {
            radius: height / 2
            color: switchButton.switchedOn
                   ? Qt.rgba(switchButton.tint.r, switchButton.tint.g, switchButton.tint.b, switchButton.fillOpacity)
                   : Qt.rgba(1, 1, 1, 0.07)
            border.width: 0.7
            border.color: switchButton.switchedOn
                          ? Qt.rgba(switchButton.tint.r, switchButton.tint.g, switchButton.tint.b,
                                    switchButton.outlineOpacity)
                          : Qt.rgba(1, 1, 1, 0.14)
        }
        contentItem: Row {
            spacing: 4
            NimbSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: switchButton.symbol
                size: 11
                color: switchButton.ink
                lineWidth: 2.2
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: switchButton.text
                color: switchButton.ink
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }
    }

    // A glass button of the bar, at the smallest control size.
    component BarGlassButton: NimbGlassButton {
        focusPolicy: Qt.NoFocus
        isActive: false
        fontSize: 10.5
        font.weight: Font.DemiBold
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
    }

    // 1. The page, never smaller than 320 × 200: a smaller stage shows part of it.
    NimbWebBroadcastRepresentable {
        id: page
        objectName: "webStagePage"
        x: 0
        y: 0
        width: Math.max(root.width, 320)
        height: Math.max(root.height, 200)
        url: root.url
        uiState: root.uiState
        isMuted: false
        language: root.view.lang
    }

    // A page that cannot be shown says why on the stage: a refused address over
    // the blank page; a failed load or an ended page process on black (the
    // engine's own error page stays hidden), with Retry.
    Rectangle {
        objectName: "webStageFailureCover"
        anchors.fill: parent
        visible: page.coordinator.canRetry
        color: "black"
    }

    Rectangle {
        objectName: "webStageError"
        visible: page.loadErrorText !== ""
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -bar.height / 2
        width: Math.min(Math.max(errorText.implicitWidth, retryButton.visible ? retryButton.implicitWidth : 0) + 32,
                        root.width - 40)
        height: errorColumn.implicitHeight + 20
        radius: 12
        color: Qt.rgba(0.12, 0.13, 0.18, 0.86)
        Column {
            id: errorColumn
            anchors.centerIn: parent
            spacing: 10
            Text {
                id: errorText
                objectName: "webStageErrorText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.width - 72)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: page.loadErrorText
                color: Qt.rgba(1, 1, 1, 0.88)
                font.pixelSize: 13
            }
            BarGlassButton {
                id: retryButton
                objectName: "webStageRetryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.coordinator.canRetry
                text: root.view.t("Retry", "Tekrar Dene")
                symbol: "arrow.clockwise"
                onClicked: page.coordinator.retry()
            }
        }
    }

    // Choosing the channel again while its page has failed loads it again.
    Connections {
        target: root.view.viewModel.stage
        function onWebStageReloadRequested() {
            page.coordinator.retry()
        }
    }

    // 2. The control bar.
    // At every width nothing overlaps and everything stays inside the bar;
    // Close always stays on it. As the bar gets shorter the controls step into
    // the "more" menu, then the badge steps aside, and the title elides into
    // what is left (TVWebBroadcastStageRules.fitControlBar): a title is cut
    // only when the bar is short of room. The confirmation line shows only
    // where it fits beside the whole title: it never pushes a control aside.
    Rectangle {
        id: bar
        objectName: "webStageControlBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.bottomMargin: 14
        height: Math.max(status.implicitHeight, controls.implicitHeight) + 16
        radius: height / 2
        color: Qt.rgba(10 / 255, 16 / 255, 38 / 255, 0.9)
        border.width: 0.8
        border.color: Qt.rgba(root.cyan.r, root.cyan.g, root.cyan.b, 0.32)

        readonly property real inset: 14
        readonly property real gap: 8 // the least room between the status and the controls
        readonly property real room: width - 2 * inset - gap
        // The controls that may step aside, in the order they do: those the
        // top bar also offers first.
        readonly property var overflowOrder: [fullScreenButton, sourcePicker, recordControl, openInBrowserButton,
            focusButton, shieldButton]
        readonly property var offeredOverflow: overflowOrder.filter(control => control !== sourcePicker
                                                                               || sourcePicker.offered)
        readonly property var fit: TVWebBroadcastStageRules.fitControlBar(
            room, indicator.implicitWidth + status.spacing, status.spacing + badge.implicitWidth,
            titleText.implicitWidth, offeredOverflow.map(control => control.implicitWidth),
            closeButton.implicitWidth, moreButton.implicitWidth, controls.spacing)
        // (An int: the menu's entries are made again only when it changes.)
        readonly property int moved: fit.moved
        function onBar(control) { return offeredOverflow.indexOf(control) >= moved }
        readonly property var movedControls: offeredOverflow.slice(0, moved)
        readonly property real titleRoom: fit.titleRoom
        readonly property bool showsFeedback: root.uiState.lastActionFeedback !== ""
                                              && titleRoom >= titleText.implicitWidth + status.spacing
                                                              + feedback.implicitWidth

        // Status: spinner or dot, title, badge, confirmation line.
        Row {
            id: status
            objectName: "webStageStatus"
            anchors.left: parent.left
            anchors.leftMargin: bar.inset
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Item {
                id: indicator
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 11
                implicitHeight: 11
                BusyIndicator {
                    objectName: "webStageSpinner"
                    anchors.centerIn: parent
                    visible: root.isBusy
                    running: visible
                    width: 15
                    height: 15
                    padding: 0
                    scale: 0.72
                    palette.dark: "white"
                }
                Rectangle {
                    objectName: "webStageIdleDot"
                    anchors.centerIn: parent
                    visible: !root.isBusy && page.loadErrorText === ""
                    width: 7
                    height: 7
                    radius: 3.5
                    color: NimbTheme.success
                }
                // The page could not be shown (the reason is on the stage).
                Rectangle {
                    objectName: "webStageFailureDot"
                    anchors.centerIn: parent
                    visible: !root.isBusy && page.loadErrorText !== ""
                    width: 7
                    height: 7
                    radius: 3.5
                    color: NimbTheme.danger
                }
            }
            Text {
                id: titleText
                objectName: "webStageTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, bar.titleRoom)
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.pixelSize: 12
                font.bold: true
            }
            Rectangle {
                id: badge
                objectName: "webStageBadgeCapsule"
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.fit.badge
                implicitWidth: badgeText.implicitWidth + 12
                implicitHeight: badgeText.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(root.cyan.r, root.cyan.g, root.cyan.b, 0.16)
                Text {
                    id: badgeText
                    objectName: "webStageBadge"
                    anchors.centerIn: parent
                    text: root.view.t("Official Web Player", "Resmi Web Oynatıcı")
                    color: root.cyan
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
            }
            Rectangle {
                id: feedback
                objectName: "webStageFeedbackCapsule"
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.showsFeedback
                implicitWidth: feedbackText.implicitWidth + 12
                implicitHeight: feedbackText.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.08)
                Text {
                    id: feedbackText
                    objectName: "webStageFeedback"
                    anchors.centerIn: parent
                    text: root.uiState.lastActionFeedback
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    color: Qt.rgba(1, 1, 1, 0.78)
                    font.pixelSize: 10
                    font.weight: Font.Medium
                }
            }
        }

        Row {
            id: controls
            objectName: "webStageControls"
            anchors.right: parent.right
            anchors.rightMargin: bar.inset
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            TVBroadcastSourcePickerMenu {
                id: sourcePicker
                anchors.verticalCenter: parent.verticalCenter
                visible: offered && bar.onBar(sourcePicker)
                view: root.view
                compact: true
                cyan: root.cyan
            }

            SwitchButton {
                id: shieldButton
                objectName: "webStageShieldButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.onBar(shieldButton)
                switchedOn: root.uiState.isAdShieldEnabled
                tint: root.shieldGreen
                fillOpacity: 0.16
                outlineOpacity: 0.42
                offInk: 0.68
                symbol: switchedOn ? "shield.checkered" : "shield.slash"
                readonly property string baseTitle: root.view.t("Ad Shield", "Reklam Kalkanı")
                // Qt 6.4's qmllint has no type for the counts (qint64).
                text: TVWebBroadcastStageRules.adShieldButtonTitle(baseTitle, root.uiState.isAdShieldEnabled, root.uiState.blockedCosmeticCount, root.uiState.blockedNavigationCount) // qmllint disable type
                help: root.view.t("Blocks known ad networks, VAST pre-rolls, pop-ups, and page banners without breaking the live player",
                                  "Bilinen reklam ağlarını, pre-roll reklamları, açılır pencereleri ve sayfa banner'larını canlı oynatıcıyı bozmadan engeller")
                onClicked: root.uiState.toggleAdShield(root.view.t("✓ Ad Shield active", "✓ Reklam kalkanı aktif"),
                                                       root.view.t("Ad Shield paused", "Reklam kalkanı kapalı"))
            }

            SwitchButton {
                id: focusButton
                objectName: "webStageFocusButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.onBar(focusButton)
                switchedOn: root.uiState.isVideoFocusEnabled
                tint: root.cyan
                fillOpacity: 0.18
                outlineOpacity: 0.45
                offInk: 0.82
                symbol: switchedOn ? "rectangle.inset.filled" : "viewfinder"
                text: root.view.t("Video Only", "Sadece Video")
                help: root.view.t("Isolate the live video player edge-to-edge on black, hiding surrounding website clutter",
                                  "Sayfadaki menü ve fazlalıkları gizleyip sadece canlı yayın oynatıcısını tam ekran odaklar")
                onClicked: root.uiState.toggleVideoFocus(root.view.t("✓ Video only", "✓ Sadece video"),
                                                         root.view.t("Full page", "Tam sayfa"))
            }

            DVRRecordControlButton {
                id: recordControl
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.onBar(recordControl)
                viewModel: root.view.viewModel
                compact: false
                recRed: Qt.rgba(255 / 255, 77 / 255, 109 / 255, 1)
            }

            BarGlassButton {
                id: fullScreenButton
                objectName: "webStageFullScreenButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.onBar(fullScreenButton)
                text: root.view.isFullScreen ? root.view.t("Exit Full Screen", "Tam Ekrandan Çık")
                                             : root.view.t("Full Screen", "Tam Ekran")
                symbol: root.view.isFullScreen ? "arrow.down.right.and.arrow.up.left"
                                               : "arrow.up.left.and.arrow.down.right"
                help: root.view.t("Toggle Full Screen (F / F11)", "Tam Ekranı Aç/Kapat (F / F11)")
                onClicked: root.view.requestFullscreenToggle()
            }

            BarGlassButton {
                id: openInBrowserButton
                objectName: "webStageOpenInBrowserButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.onBar(openInBrowserButton)
                text: root.view.t("Open in Browser", "Tarayıcıda Aç")
                symbol: "safari"
                onClicked: TVWebBroadcastStageRules.openInBrowser(root.url)
            }

            // What stepped aside; each entry acts as its control. The source
            // entry opens the source menu here; the record entry starts or
            // stops a recording (its options stay on the top bar's record control).
            BarMoreButton {
                id: moreButton
                objectName: "webStageMoreButton"
                anchors.verticalCenter: parent.verticalCenter
                menuObjectName: "webStageMoreMenu"
                entryPrefix: "webStageMore_"
                help: root.view.t("More Controls", "Diğer Kontroller")
                opensUpward: true
                controls: bar.movedControls
                titleOf: control => control === sourcePicker ? sourcePicker.sources.badge
                                  : control === recordControl ? (recordControl.ui.isRecording
                                                                 ? recordControl.ui.stopTooltip
                                                                 : root.view.t("Record", "Kaydet"))
                                  : control.text
                // A switch is marked while it is on, the record entry while recording.
                markOf: control => control === recordControl ? recordControl.ui.isRecording
                                                             : control.switchedOn === true
                trigger: control => control === sourcePicker ? sourcePicker.openMenu(moreButton)
                                  : control === recordControl ? recordControl.ui.record(0)
                                  : control.clicked()
            }

            BarGlassButton {
                id: closeButton
                objectName: "webStageCloseButton"
                anchors.verticalCenter: parent.verticalCenter
                text: root.view.t("Close", "Kapat")
                symbol: "xmark"
                onClicked: root.view.viewModel.stage.closeOfficialWebBroadcast()
            }
        }
    }
}
