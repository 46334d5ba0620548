// One tile of the multiview grid: the slot's picture (tile 0 hosts the primary
// video item, whose sink stays bound to it; other tiles show their slot's kept
// item, see TVSlotVideoSinks), the loading or error panel, the screen badge in the top left corner
// and the control row with the channel menu along the foot. A click focuses
// the slot (only the focused slot is heard), a double click expands it to the
// full stage. Every action is a view-model operation on the tile's slot.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Rectangle {
    id: tile
    objectName: "multiviewTile" + (slot ? slot.id : "")
    required property MainNimbTVViewBase view
    required property TVSlotPlayer slot
    property color cyan: NimbTheme.stageCyan

    color: "black"
    radius: 8
    clip: true

    readonly property int slotIndex: slot ? slot.id : 0
    readonly property int slotNumber: slotIndex + 1
    readonly property bool focused: view.multiview.focusedSlotIndex === slotIndex
    readonly property var slotChannel: {
        view.activeProfile
        const id = slot && slot.channelID ? String(slot.channelID) : ""
        const found = id !== "" ? view.viewModel.profileChannelQml(id) : null
        return found && found.id ? found : null
    }
    readonly property color accent: slotChannel && slotChannel.accentHex
                                    ? NimbTheme.fromHexString(slotChannel.accentHex) : cyan
    // Read again whenever what it depends on changes.
    readonly property string title: {
        view.activeProfile; view.activeWorldChannel; view.lang; view.multiview.multiviewWorldChannels
        if (slot)
            slot.channelID
        return view.multiview.displayTitleForSlot(slotIndex) || ""
    }
    readonly property string webAddress: {
        view.multiview.multiviewWebURLs
        const page = view.multiview.multiviewWebURLForSlot(slotIndex)
        return page ? String(page) : ""
    }
    readonly property bool isLive: {
        view.activeProfile; view.activeWorldChannel; view.multiview.multiviewWorldChannels
        if (slot) {
            slot.channelID
            slot.isLiveStream
        }
        return webAddress !== "" || !!view.multiview.isSlotShowingLiveBadgeForSlot(slotIndex)
    }
    readonly property bool isAudioOnly: webAddress === ""
                                        && (!!view.settings.radioModeGlobal || (!!slot && slot.isAudioOnly))
    readonly property string errorText: slot && slot.errorMessage ? String(slot.errorMessage) : ""
    readonly property bool isLoading: webAddress === "" && !!slot && slot.isBuffering
    readonly property var sourceTitles: {
        view.multiview.multiviewWorldChannels; view.activeProfile; view.activeWorldChannel; view.lang
        if (slot)
            slot.channelID
        return view.multiview.multiviewSlotSourceTitles(slotIndex) || []
    }

    // A round icon button of the control row.
    component RoundButton: AbstractButton {
        id: round
        property string symbol: ""
        property string help: ""
        property bool isExpand: false
        focusPolicy: Qt.NoFocus
        implicitWidth: 24
        implicitHeight: 24
        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        ToolTip.delay: 500
        background: Rectangle {
            radius: 12
            color: Qt.rgba(0, 0, 0, round.isExpand ? 0.72 : 0.76)
            border.width: round.isExpand ? 0 : 0.7
            border.color: Qt.rgba(tile.cyan.r, tile.cyan.g, tile.cyan.b, 0.45) // qmllint disable unqualified
        }
        contentItem: Item {
            NimbSymbol {
                anchors.centerIn: parent
                name: round.symbol
                size: round.isExpand ? 11 : 11.5
                color: round.isExpand ? Qt.rgba(1, 1, 1, 0.9) : "white"
                lineWidth: 2.6
            }
        }
    }

    // A page that had the keyboard gives it back to the television once its
    // tile loses the wall's focus (Alt+digit, Tab): the keys go on to the
    // focused slot, not to a muted page that no longer takes the pointer.
    onFocusedChanged: {
        if (focused)
            return
        for (let item = tile.Window.activeFocusItem; item; item = item.parent) {
            if (item === webLayer) {
                tile.view.forceActiveFocus()
                return
            }
        }
    }

    function focusSlot() { view.multiview.focusMultiviewSlot(slotIndex) }
    function expand() { view.multiview.expandSlotToSingle(slotIndex) }
    function zap(delta) { view.multiview.zapMultiviewSlot(slotIndex, delta) }

    // 2. The content.
    Item {
        id: content
        anchors.fill: parent

        // The slot's web page; only the focused slot's page is heard.
        Loader {
            id: webLayer
            objectName: "tileWebLayer"
            anchors.fill: parent
            active: tile.webAddress !== "" && tile.view.webTileComponent !== null
            sourceComponent: tile.view.webTileComponent
            Binding {
                target: webLayer.item
                when: webLayer.item !== null
                property: "url"
                value: tile.webAddress
            }
            Binding {
                target: webLayer.item
                when: webLayer.item !== null
                property: "isMuted"
                value: !tile.focused
            }
        }
        // Tile 0 hosts the primary picture; the stage reparents it here.
        Item {
            id: primaryHost
            objectName: "primaryVideoHost"
            anchors.fill: parent
            // The radio card's middle is see-through: no picture under it.
            visible: tile.webAddress === "" && !tileRadio.active
            Component.onCompleted: {
                if (tile.slotIndex === 0)
                    tile.view.primaryVideoHost = primaryHost
            }
            Component.onDestruction: {
                if (tile.view.primaryVideoHost === primaryHost)
                    tile.view.primaryVideoHost = null
            }
        }
        Loader {
            objectName: "tileVideoLayer"
            anchors.fill: parent
            active: tile.slotIndex !== 0 && tile.webAddress === ""
            visible: !tileRadio.active
            sourceComponent: TVVideoSurfaceView {
                slotSinks: tile.view.slotVideoSinks // qmllint disable unqualified
                slotIndex: tile.slotIndex // qmllint disable unqualified
                aspectFill: !!tile.view.settings.videoAspectFill // qmllint disable unqualified
                brightness: tile.view.settings.brightness !== undefined ? tile.view.settings.brightness : 0 // qmllint disable unqualified
                contrast: tile.view.settings.contrast !== undefined ? tile.view.settings.contrast : 1 // qmllint disable unqualified
                saturation: tile.view.settings.saturation !== undefined ? tile.view.settings.saturation : 1 // qmllint disable unqualified
                warmTint: tile.view.settings.warmTint !== undefined ? tile.view.settings.warmTint : 0 // qmllint disable unqualified
            }
        }
        // Sound only (radio mode, or a stream without a picture): the radio
        // card stands in for the picture, with the tile's channel and the
        // slot's programme.
        Loader {
            id: tileRadio
            objectName: "tileRadioLayer"
            anchors.fill: parent
            active: tile.isAudioOnly && tile.view.radioCardComponent !== null
            sourceComponent: TVRadioStageCard {
                objectName: "tileRadioCard" + tile.slotIndex // qmllint disable unqualified
                channelNumber: tile.slotChannel ? radioState.channelNumberText(tile.slotChannel) : "" // qmllint disable unqualified
                channelName: tile.slotChannel ? String(tile.slotChannel.name || "") : "" // qmllint disable unqualified
                programTitle: radioState.programTitle // qmllint disable unqualified
                programCreator: radioState.programCreator // qmllint disable unqualified
                isPlaying: !!tile.slot && tile.slot.isPlaying // qmllint disable unqualified
                accent: tile.accent // qmllint disable unqualified
                language: tile.view.lang // qmllint disable unqualified
            }
        }
    }
    MultiviewTileRadioUIState {
        id: radioState
        slot: tile.slot
    }

    // Clicks on the picture (the buttons above take their own): focus, and a
    // double click expands. A focused web tile leaves the pointer to its page
    // (consent banners, play buttons): there only a band along the frame
    // focuses and expands the tile.
    readonly property bool pageTakesPointer: focused && webAddress !== ""
    readonly property real frameBand: 6
    component FrameClickArea: MouseArea {
        acceptedButtons: Qt.LeftButton
        onClicked: tile.focusSlot() // qmllint disable unqualified
        onDoubleClicked: tile.expand() // qmllint disable unqualified
    }
    FrameClickArea {
        objectName: "tileClickArea"
        anchors.fill: parent
        visible: !tile.pageTakesPointer
    }
    Item {
        objectName: "tileFrameClickBand"
        anchors.fill: parent
        visible: tile.pageTakesPointer
        FrameClickArea { x: 0; y: 0; width: parent.width; height: tile.frameBand }
        FrameClickArea { x: 0; y: parent.height - height; width: parent.width; height: tile.frameBand }
        FrameClickArea { x: 0; y: 0; width: tile.frameBand; height: parent.height }
        FrameClickArea { x: parent.width - width; y: 0; width: tile.frameBand; height: parent.height }
    }

    // 3. Status: loading wins over the error.
    Rectangle {
        objectName: "tileLoadingPanel"
        visible: tile.isLoading
        anchors.centerIn: parent
        width: loadingColumn.implicitWidth + 24
        height: loadingColumn.implicitHeight + 16
        radius: 10
        color: Qt.rgba(0.12, 0.13, 0.18, 0.72)
        Column {
            id: loadingColumn
            anchors.centerIn: parent
            spacing: 6
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: tile.isLoading
                implicitWidth: 20
                implicitHeight: 20
                palette.dark: "white"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, tile.width - 48)
                elide: Text.ElideRight
                text: tile.title
                color: Qt.rgba(1, 1, 1, 0.9)
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 11
                font.bold: true
            }
        }
    }
    Rectangle {
        objectName: "tileErrorPanel"
        visible: !tile.isLoading && tile.errorText !== ""
        anchors.centerIn: parent
        width: Math.min(errorColumn.implicitWidth + 24, tile.width - 32)
        height: errorColumn.implicitHeight + 24
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.76)
        Column {
            id: errorColumn
            anchors.centerIn: parent
            width: Math.min(implicitWidth, tile.width - 56)
            spacing: 7
            NimbSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "tv.slash"
                size: 18
                color: Qt.rgba(1, 1, 1, 0.65)
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                elide: Text.ElideRight
                text: tile.title
                color: "white"
                font.pixelSize: 11
                font.bold: true
            }
            Text {
                objectName: "tileErrorText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: tile.errorText
                color: Qt.rgba(1, 1, 1, 0.68)
                font.pixelSize: 10
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                NimbGlassButton {
                    objectName: "tileNextChannelButton"
                    symbol: "chevron.right"
                    text: tile.view.t("Next Channel", "Sonraki Kanal")
                    fontSize: 10
                    font.bold: true
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 3
                    bottomPadding: 3
                    onClicked: {
                        tile.focusSlot()
                        tile.zap(1)
                    }
                }
                NimbGlassButton {
                    objectName: "tileRetryButton"
                    symbol: "arrow.clockwise"
                    text: tile.view.t("Retry", "Tekrar")
                    fontSize: 10
                    font.bold: true
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 3
                    bottomPadding: 3
                    onClicked: {
                        tile.focusSlot()
                        tile.view.multiview.retryMultiviewSlot(tile.slotIndex)
                    }
                }
            }
        }
    }

    // 4. The screen badge.
    AbstractButton {
        id: badge
        objectName: "tileScreenBadge"
        x: 8
        y: 8
        focusPolicy: Qt.NoFocus
        readonly property string label: tile.focused
            ? tile.view.t("SCREEN " + tile.slotNumber + " · SELECTED", "EKRAN " + tile.slotNumber + " · SEÇİLİ")
            : tile.view.t("SCREEN " + tile.slotNumber, "EKRAN " + tile.slotNumber)
        readonly property color ink: tile.focused ? "black" : Qt.rgba(1, 1, 1, 0.84)
        implicitWidth: badgeRow.implicitWidth + 16
        implicitHeight: badgeRow.implicitHeight + 7
        background: Rectangle {
            radius: height / 2
            color: tile.focused ? tile.cyan : Qt.rgba(0, 0, 0, 0.68)
        }
        contentItem: Item {
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 4
                NimbSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: tile.focused ? "speaker.wave.2.fill" : "speaker.slash.fill"
                    size: 10
                    color: badge.ink
                    lineWidth: 2.4
                }
                Text {
                    objectName: "tileScreenBadgeText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: badge.label
                    color: badge.ink
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: 10
                    font.weight: Font.Black
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.webAddress !== ""
                    width: webLabel.implicitWidth + 8
                    height: webLabel.implicitHeight + 2
                    radius: height / 2
                    color: tile.focused ? Qt.rgba(0, 0, 0, 0.22) : Qt.rgba(tile.cyan.r, tile.cyan.g, tile.cyan.b, 0.25)
                    Text {
                        id: webLabel
                        anchors.centerIn: parent
                        text: "WEB"
                        color: badge.ink
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: 8
                        font.weight: Font.Black
                    }
                }
            }
        }
        onClicked: tile.focusSlot()
    }

    // 5. The control row along the foot.
    Row {
        objectName: "tileControlRow"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 5

        RoundButton {
            objectName: "tilePreviousButton"
            visible: tile.focused
            symbol: "chevron.left"
            help: tile.view.t("Previous Channel on Screen " + tile.slotNumber,
                              "Ekran " + tile.slotNumber + " — Önceki Kanal")
            onClicked: tile.zap(-1)
        }
        AbstractButton {
            id: chip
            objectName: "tileChannelMenuChip"
            focusPolicy: Qt.NoFocus
            implicitWidth: chipRow.implicitWidth + 18
            implicitHeight: chipRow.implicitHeight + 9
            ToolTip.visible: hovered
            ToolTip.text: tile.view.t("Switch Channel on Screen " + tile.slotNumber,
                                      "Ekran " + tile.slotNumber + " Kanalını Değiştir")
            ToolTip.delay: 500
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.78)
                border.width: 0.75
                border.color: tile.focused ? Qt.rgba(tile.cyan.r, tile.cyan.g, tile.cyan.b, 0.55) : Qt.rgba(1, 1, 1, 0.18)
            }
            contentItem: Item {
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 5
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: tile.isLive
                        width: 6
                        height: 6
                        radius: 3
                        color: NimbTheme.recordRed
                    }
                    Text {
                        objectName: "tileTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, Math.max(tile.width - 150, 60))
                        elide: Text.ElideRight
                        text: tile.title
                        color: "white"
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: 11
                        font.bold: true
                    }
                    NimbSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.up.chevron.down"
                        size: 9
                        color: tile.focused ? tile.cyan : Qt.rgba(1, 1, 1, 0.65)
                        lineWidth: 2.4
                    }
                }
            }
            onClicked: {
                channelMenu.listsChannels = true
                channelMenu.popup(chip, 0, -channelMenu.implicitHeight - 4)
            }
        }
        RoundButton {
            objectName: "tileNextButton"
            visible: tile.focused
            symbol: "chevron.right"
            help: tile.view.t("Next Channel on Screen " + tile.slotNumber,
                              "Ekran " + tile.slotNumber + " — Sonraki Kanal")
            onClicked: tile.zap(1)
        }
        RoundButton {
            objectName: "tileExpandButton"
            visible: tile.focused
            isExpand: true
            symbol: "arrow.up.left.and.arrow.down.right"
            help: tile.view.t("Expand to 1×1 Full View (Double-Click)", "1×1 Tam Ekrana Büyüt (Çift Tıkla)")
            onClicked: tile.expand()
        }
    }

    NimbMenu {
        id: channelMenu
        objectName: "tileChannelMenu"
        // The channel entries exist only while the menu is open: a profile may
        // hold a hundred thousand channels.
        property bool listsChannels: false
        onClosed: listsChannels = false
        function indexOf(entry) {
            for (let i = 0; i < count; ++i) {
                if (itemAt(i) === entry)
                    return i
            }
            return count - 1
        }
        NimbMenuItem {
            text: tile.view.t("Previous Channel (CH\u2212)", "Önceki Kanal (CH\u2212)")
            onTriggered: {
                tile.focusSlot()
                tile.zap(-1)
            }
        }
        NimbMenuItem {
            id: nextItem
            text: tile.view.t("Next Channel (CH+)", "Sonraki Kanal (CH+)")
            onTriggered: {
                tile.focusSlot()
                tile.zap(1)
            }
        }
        // The stream sources of the slot, when it has more than one.
        Instantiator {
            model: tile.sourceTitles.length > 1 ? 1 : 0
            delegate: NimbMenu {
                id: sourceMenu
                objectName: "tileSourceMenu"
                title: tile.view.t("Switch Stream Source (" + tile.sourceTitles.length + ")", // qmllint disable unqualified
                                   "Yayın Kaynağını Değiştir (" + tile.sourceTitles.length + ")")
                Instantiator {
                    model: tile.sourceTitles // qmllint disable unqualified
                    delegate: NimbMenuItem {
                        required property var modelData
                        required property int index
                        text: modelData
                        onTriggered: {
                            tile.focusSlot() // qmllint disable unqualified
                            tile.view.multiview.chooseMultiviewSlotSource(tile.slotIndex, index)
                        }
                    }
                    onObjectAdded: (index, object) => sourceMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => sourceMenu.removeItem(object)
                }
            }
            onObjectAdded: (index, object) => channelMenu.insertMenu(channelMenu.indexOf(nextItem) + 1, object)
            onObjectRemoved: (index, object) => channelMenu.removeMenu(object)
        }
        MenuSeparator {
            id: channelsTop
            contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle }
        }
        Instantiator {
            id: channelItems
            model: channelMenu.listsChannels ? (tile.view.viewModel.profileChannelMenuQml() || []) : []
            delegate: NimbMenuItem {
                required property var modelData
                readonly property bool current: tile.slotChannel !== null && tile.slotChannel.id === modelData.id // qmllint disable unqualified
                text: (current ? "\u2713 " : "") + "CH " + String(modelData.channelNumber).padStart(2, "0")
                      + " · " + modelData.name
                onTriggered: {
                    tile.focusSlot() // qmllint disable unqualified
                    tile.view.multiview.assignChannelID(String(modelData.id), tile.slotIndex, 0)
                }
            }
            onObjectAdded: (index, object) => channelMenu.insertItem(channelMenu.indexOf(channelsTop) + 1 + index, object)
            onObjectRemoved: (index, object) => channelMenu.removeItem(object)
        }
        MenuSeparator { contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle } }
        NimbMenuItem {
            text: tile.view.t("Expand to Full View (1×1)", "Tam Ekrana Büyüt (1×1)")
            onTriggered: tile.expand()
        }
    }

    // The frame, over everything: cyan when focused, a thin white line otherwise.
    Rectangle {
        objectName: "tileOutline"
        anchors.fill: parent
        radius: tile.radius
        color: "transparent"
        border.width: tile.focused ? 2.4 : 1
        border.color: tile.focused ? tile.cyan : Qt.rgba(1, 1, 1, 0.14)
    }
}
