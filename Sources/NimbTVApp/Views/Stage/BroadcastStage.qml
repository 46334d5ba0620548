// The broadcast stage: one base (what is on air) and the layers over it:
// subtitles, stats, channel banner, top chrome, bottom bar, catch-up digest,
// on-screen remote and the toast (the PIN prompt, centred on the stage, is
// laid over the whole window by the root view). It decides only what shows
// where; every value comes from the root view (`view`), the window's adapter.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV

Item {
    id: stage
    required property MainNimbTVViewBase view
    clip: true

    readonly property bool hasWebBroadcast: view.activeWebBroadcastURL !== ""
    readonly property bool isEmpty: TVStageLayoutRules.isStageEmpty(view.profileChannelCount, view.primaryHasProgram,
                                                              view.activeWorldChannel !== null)
    readonly property bool hovering: view.stageState.isHoveringStage
    readonly property bool primaryIsPlaying: !!view.primarySlot && view.primarySlot.isPlaying
    readonly property bool primaryIsLive: !!view.primarySlot && view.primarySlot.isLiveStream
    readonly property bool primaryIsTimeshift: !!view.primarySlot && view.primarySlot.isTimeshiftPlayback
    readonly property bool primaryIsAudioOnly: !!view.settings.radioModeGlobal || (!!view.primarySlot && view.primarySlot.isAudioOnly)
    // The bar counts only once its view is plugged in.
    readonly property bool isBottomControlBarVisible: view.bottomBarComponent !== null
        && TVStageLayoutRules.isBottomControlBarVisible(hasWebBroadcast, isEmpty, view.isCompactMiniTV, hovering,
                                                  primaryIsPlaying, primaryIsTimeshift)
    readonly property real osdBottomInset: TVStageLayoutRules.osdBottomInset(
        hasWebBroadcast, isBottomControlBarVisible, primaryIsLive, !!view.settings.timeshiftEnabled,
        !!view.timeshift && !!view.timeshift.isAvailable)

    // Which base shows: "director", "web", "onboarding" or "video".
    readonly property string baseKind: {
        if (view.isSecondScreenModeActive)
            return "director"
        if (hasWebBroadcast)
            return "web"
        if (view.multiviewLayout === "single" && isEmpty)
            return "onboarding"
        return "video"
    }

    // 1. Base. The primary video surface always exists (the sink stays bound to
    // it); it shows while the single-layout video base is up, and in the
    // multiview grid inside the tile that hosts it.
    TVVideoSurfaceView {
        id: primarySurface
        objectName: "primarySurface"
        parent: stage.view.primaryVideoHost !== null ? stage.view.primaryVideoHost : stage
        z: -1 // back from a tile it comes last among the stage's children, yet stays under every layer
        anchors.fill: parent
        videoObjectName: "primaryVideoItem"
        visible: stage.view.primaryVideoHost !== null
                 || (stage.baseKind === "video" && stage.view.multiviewLayout === "single"
                     && !(stage.primaryIsAudioOnly && stage.view.radioCardComponent !== null))
        aspectFill: !!stage.view.settings.videoAspectFill
        brightness: stage.view.settings.brightness !== undefined ? stage.view.settings.brightness : 0
        contrast: stage.view.settings.contrast !== undefined ? stage.view.settings.contrast : 1
        saturation: stage.view.settings.saturation !== undefined ? stage.view.settings.saturation : 1
        warmTint: stage.view.settings.warmTint !== undefined ? stage.view.settings.warmTint : 0
        onDoubleClicked: {
            if (stage.view.primaryVideoHost !== null)
                return // a grid tile: its own double click expands it
            if (stage.view.pictureInPicture)
                stage.view.pictureInPictureRestoreRequested()
            else
                stage.view.requestFullscreenToggle()
        }
    }
    Loader {
        objectName: "baseLoader"
        anchors.fill: parent
        sourceComponent: {
            switch (stage.baseKind) {
            case "director": return stage.view.directorConsoleComponent
            case "web": return stage.view.webStageComponent
            case "onboarding": return stage.view.onboardingComponent
            }
            if (stage.view.multiviewLayout !== "single")
                return stage.view.multiviewStageComponent
            return stage.primaryIsAudioOnly ? stage.view.radioCardComponent : null
        }
        // No `active` binding on sourceComponent: re-activating from it loops
        // (Qt 6.4); a null component already loads nothing.
    }

    // The single stage's loading card: while a channel tunes or the picture
    // buffers, a spinner, and once the channel banner has gone, what is coming.
    Rectangle {
        id: loadingCard
        objectName: "singleLoadingCard"
        readonly property bool bannerShown: banner.shown && !stage.view.pictureInPicture
        readonly property string label: TVStageLayoutRules.singleStageLoadingLabel(
            bannerShown, stage.view.activeWorldChannel, stage.view.activeChannel)
        readonly property real sideInset: bannerShown ? 12 : 16
        visible: stage.baseKind === "video" && stage.view.multiviewLayout === "single"
                 && (stage.view.isTuning || (!!stage.view.primarySlot && stage.view.primarySlot.isBuffering))
        anchors.centerIn: parent
        width: loadingColumn.width + 2 * sideInset
        height: loadingColumn.height + 20
        radius: 12
        color: Qt.rgba(0.12, 0.13, 0.18, 0.72)
        Column {
            id: loadingColumn
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: loadingCard.visible
                implicitWidth: 28
                implicitHeight: 28
                palette.dark: "white"
            }
            Text {
                objectName: "singleLoadingLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, stage.width - 2 * loadingCard.sideInset - 32)
                visible: text !== ""
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: loadingCard.label
                color: Qt.rgba(1, 1, 1, 0.88)
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 12
                font.bold: true
            }
        }
    }

    // Everything over the base: hidden while the window shows the picture alone.
    Item {
        objectName: "stageLayers"
        anchors.fill: parent
        visible: !stage.view.pictureInPicture

        // 2a. Off the air: the stage's channel failed and nothing plays or is
        // being retried; the slot keeps the reason.
        Column {
            objectName: "offAirCard"
            readonly property TVSlotPlayer slot: stage.view.primarySlot
            visible: stage.view.multiviewLayout === "single" && stage.baseKind === "video" && !!slot
                     && !!slot.errorMessage && !slot.isPlaying && !slot.isBuffering && !slot.isReconnecting
            anchors.centerIn: parent
            width: Math.min(parent.width - 80, 520)
            spacing: 8
            Text {
                objectName: "offAirTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: stage.view.t("Off the air", "Yayın yok")
                color: "white"
                font.pixelSize: 26
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "offAirReason"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: parent.slot && parent.slot.errorMessage ? String(parent.slot.errorMessage) : ""
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
            }
        }

        // 2. Subtitles (single layout only).
        Column {
            objectName: "subtitleLayer"
            visible: stage.view.multiviewLayout === "single" && !!stage.view.settings.subtitlesEnabled
                     && stage.baseKind === "video"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 28
            anchors.rightMargin: 28
            anchors.bottom: parent.bottom
            anchors.bottomMargin: stage.hovering ? 116 : 32
            spacing: 4
            Behavior on anchors.bottomMargin { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }

            Loader {
                width: parent.width
                active: stage.view.subtitleOverlayComponent !== null
                sourceComponent: stage.view.subtitleOverlayComponent
            }
            Repeater {
                // Without a dedicated overlay: the primary and second-language cue lines.
                model: stage.view.subtitleOverlayComponent !== null ? [] : [stage.view.activePrimaryCue,
                                                                          stage.view.activeSecondaryCue]
                delegate: Item {
                    required property var modelData
                    readonly property string cueText: modelData && modelData.text ? String(modelData.text) : ""
                    width: parent ? parent.width : 0
                    height: cueText !== "" ? cueLabel.implicitHeight + 8 : 0
                    visible: cueText !== ""
                    Rectangle {
                        anchors.centerIn: cueLabel
                        width: cueLabel.contentWidth + 20
                        height: cueLabel.contentHeight + 8
                        radius: 6
                        color: Qt.rgba(0, 0, 0, 0.55)
                    }
                    Text {
                        id: cueLabel
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: parent.cueText
                        color: "white"
                        font.pixelSize: stage.view.settings.subtitleFontSize > 0 ? stage.view.settings.subtitleFontSize : 22 // qmllint disable unqualified
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        // 3. Stats panel.
        Loader {
            objectName: "statsLayer"
            x: 16
            y: 60
            active: !!stage.view.chrome && stage.view.chrome.statsVisible && !stage.view.isCompactMiniTV && stage.view.statsComponent !== null
            sourceComponent: stage.view.statsComponent
        }

        // 4. Channel banner.
        TVBroadcastOSDBanner {
            id: banner
            objectName: "channelBanner"
            view: stage.view
            // Nothing to name (an empty profile after a switch): no empty box on the stage.
            readonly property bool shown: !!stage.view.chrome && stage.view.chrome.osdVisible
                                          && !stage.view.isCompactMiniTV
                                          && (channelName !== "" || badgeText !== "")
            anchors.left: parent.left
            anchors.leftMargin: 20
            width: Math.min(implicitWidth, parent.width - 20 - 16)
            y: parent.height - stage.osdBottomInset - height + (shown ? 0 : 24)
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
            Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
        }

        // 5. Top chrome.
        Column {
            objectName: "topChrome"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 8
            visible: opacity > 0
            opacity: !stage.view.isCompactMiniTV || stage.hovering ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }

            UnifiedTopBar {
                objectName: "unifiedTopBar"
                width: parent.width
                view: stage.view
                visible: !stage.view.isCompactMiniTV
            }
            Loader {
                width: parent.width
                active: stage.view.isCompactMiniTV && stage.view.miniTVHoverBarComponent !== null
                visible: active
                sourceComponent: stage.view.miniTVHoverBarComponent
            }
            Loader {
                x: 14
                width: parent.width - 28
                active: !stage.view.isCompactMiniTV && stage.view.hasAvailableAppUpdate
                        && !stage.view.isUpdateBannerDismissed && stage.view.updateBannerComponent !== null
                visible: active
                sourceComponent: stage.view.updateBannerComponent
            }
        }

        // 6. Bottom control bar.
        Loader {
            objectName: "bottomBarLayer"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.bottomMargin: 14
            active: stage.view.bottomBarComponent !== null
            visible: opacity > 0
            opacity: stage.isBottomControlBarVisible ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }
            sourceComponent: stage.view.bottomBarComponent
        }

        // 7. The PIN prompt is the root view's: its dim layer covers the whole window.

        // 8. Catch-up digest.
        DimmedOverlay {
            objectName: "digestLayer"
            anchors.fill: parent
            dimOpacity: 0.5
            visible: stage.view.catchUpDigestComponent !== null && !!stage.view.library.activeCatchUpDigest
            content: stage.view.catchUpDigestComponent
            onDismissRequested: stage.view.library.activeCatchUpDigest = null
        }

        // 9. On-screen remote.
        Loader {
            objectName: "remoteLayer"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            active: !!stage.view.chrome && stage.view.chrome.remoteVisible && !stage.view.isCompactMiniTV && stage.view.remoteComponent !== null
            sourceComponent: stage.view.remoteComponent
        }

        // 10. Toast.
        StageToast {
            objectName: "toast"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 96
            maxWidth: Math.min(620, parent.width - 40)
            visible: stage.view.toastMessage !== ""
            message: stage.view.toastMessage
            isError: stage.view.toastIsError
            canUndo: stage.view.toastCanUndo
            showsUndoButton: stage.view.toastCanUndo && stage.view.hasUndoRecord
            undoTitle: stage.view.t("Undo (Ctrl+Z)", "Geri Al (Ctrl+Z)")
            onUndoRequested: stage.view.viewModel.undoLastDeletion()
        }
    }

    // The chrome state tracks the pointer over the stage from the window's own moves.
    Component.onCompleted: view.stageState.hoverArea = stage
}
