// The strip of controls across the top of the stage: the mark, the profile
// menu, the source picker, the record button, the multiview switcher and the
// round icon buttons. It keeps no state: it reads the root view (`view`) and
// every action writes one view-model property or calls one operation. A
// control whose piece is not plugged into the root view (its component null)
// is left out.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Item {
    id: bar
    required property MainNimbTVViewBase view
    implicitHeight: 52

    // --- Fitting the bar to its width -----------------------------------------
    // At any width nothing overlaps, and Record and the layout switcher stay.
    // As the bar gets shorter, in this order: the round buttons step into the
    // "more" menu (the least used first), the profile pill drops "NimbTV ·",
    // then the brand mark steps aside. The profile name elides into the rest.
    readonly property real padding: 12
    readonly property real gap: 16 // the least room between the two halves
    readonly property real buttonStep: 28 + trailing.spacing
    readonly property real nameMinimum: Math.min(activeProfileName.implicitWidth, 40)
    // The round buttons that may step aside, in the order they do.
    readonly property var overflowOrder: [pinButton, miniTVButton, secondScreenButton, remoteButton, guideButton,
        quickJumpButton, phoneRemoteButton, worldAtlasButton, fullScreenButton]
    readonly property var offeredOverflow: overflowOrder.filter(button => button.offered)
    // The trailing controls that always stay, each with the spacing after it.
    readonly property real keptTrailingWidth: {
        let total = 0
        for (let i = 0; i < trailing.children.length; ++i) {
            const c = trailing.children[i]
            // (Whether a button that may step aside shows is not read: that follows from this.)
            if (c.overflows === undefined && c !== moreButton && c.visible)
                total += c.width + trailing.spacing
        }
        return total
    }
    function trailingWidth(moved) {
        return keptTrailingWidth + (offeredOverflow.length - moved) * buttonStep + (moved > 0 ? buttonStep : 0)
               - trailing.spacing
    }
    // The leading half at its least: 0 the full pill, 1 the name alone, 2 without the brand mark.
    function leadingWidth(step) {
        let total = padding
        if (clearance.visible)
            total += clearance.width + leading.spacing
        if (step < 2)
            total += brandMark.width + leading.spacing
        total += 20 + nameMinimum
        if (step < 1)
            total += nimbLabel.implicitWidth + middleDot.implicitWidth + 2 * profileRow.spacing
        return total
    }
    readonly property var fit: {
        const room = width - padding - gap
        const all = offeredOverflow.length
        for (let moved = 0; moved <= all; ++moved) {
            if (trailingWidth(moved) <= room - leadingWidth(0))
                return { moved: moved, step: 0 }
        }
        return { moved: all, step: trailingWidth(all) <= room - leadingWidth(1) ? 1 : 2 }
    }
    // Whether a round button that may step aside is on the bar.
    function onBar(button) {
        const index = offeredOverflow.indexOf(button)
        return index >= fit.moved
    }
    readonly property var movedButtons: offeredOverflow.slice(0, fit.moved)
    // What the profile name may take: the rest after both halves.
    readonly property real nameRoom: width - padding - gap - trailing.width - (leadingWidth(fit.step) - nameMinimum)

    function t(en, tr) { return view.t(en, tr) }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.74) }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0) }
        }
    }

    Row {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7

        Item {
            // Leading clearance for window buttons drawn over the content.
            id: clearance
            objectName: "leadingClearance"
            visible: !bar.view.windowFullScreen
            width: TVStageLayoutRules.leadingClearanceWidth(bar.view.titlebarLeadingClearance)
            height: 1
        }
        NimbBrandMark {
            id: brandMark
            objectName: "topBarBrandMark"
            visible: bar.fit.step < 2
            anchors.verticalCenter: parent.verticalCenter
            size: 22
            style: "currentApp"
        }
        AbstractButton {
            id: profileButton
            objectName: "profileMenuButton"
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: profileRow.implicitWidth + 20
            implicitHeight: profileRow.implicitHeight + 10
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            background: Rectangle {
                radius: height / 2
                color: profileButton.hovered ? NimbTheme.surface3 : NimbTheme.surface2
                border.width: 1
                border.color: NimbTheme.borderSubtle
            }
            contentItem: Item {
                Row {
                    id: profileRow
                    anchors.centerIn: parent
                    spacing: 5
                    Text {
                        id: nimbLabel
                        objectName: "profileMenuAppName"
                        visible: bar.fit.step < 1
                        anchors.verticalCenter: parent.verticalCenter
                        text: "NimbTV"
                        color: "white"
                        font.pixelSize: 13
                        font.bold: true
                    }
                    Text {
                        id: middleDot
                        visible: bar.fit.step < 1
                        anchors.verticalCenter: parent.verticalCenter
                        text: "·"
                        color: Qt.rgba(1, 1, 1, 0.4)
                        font.pixelSize: 13
                    }
                    Text {
                        id: activeProfileName
                        objectName: "activeProfileName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth, bar.nameRoom))
                        elide: Text.ElideRight
                        text: bar.view.activeProfile && bar.view.activeProfile.name ? String(bar.view.activeProfile.name) : ""
                        textFormat: Text.PlainText
                        color: NimbTheme.stageCyan
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                }
            }
            onClicked: profileMenu.popup(profileButton, 0, profileButton.height + 4)
        }
    }

    NimbMenu {
        id: profileMenu
        Instantiator {
            model: bar.view.profiles
            delegate: NimbMenuItem {
                required property var modelData
                readonly property bool locked: !!modelData && modelData.hasPIN === true
                readonly property bool isActive: !!modelData && !!bar.view.activeProfile // qmllint disable unqualified
                                                 && String(modelData.id) === String(bar.view.activeProfile.id)
                text: String(modelData && modelData.name ? modelData.name : "") + (locked ? " \u{1F512}" : "")
                // The active profile is the current choice, marked, never
                // greyed out; the others wait for a switch the view model offers.
                hasMarkColumn: true
                isMarked: isActive
                onTriggered: if (!isActive) bar.view.library.requestSwitchProfile(modelData.id) // qmllint disable unqualified
            }
            onObjectAdded: (index, object) => profileMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => profileMenu.removeItem(object)
        }
        MenuSeparator {
            visible: bar.view.sidebarComponent !== null
            height: visible ? implicitHeight : 0
            contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle }
        }
        NimbMenuItem {
            // Opens the sidebar's profiles tab; present once the sidebar exists.
            visible: bar.view.sidebarComponent !== null
            height: visible ? implicitHeight : 0
            text: bar.t("Manage Profiles...", "Profilleri Yönet...")
            onTriggered: bar.view.openSidebarTab("profiles")
        }
    }

    Row {
        id: trailing
        objectName: "trailingControls"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7

        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: bar.view.activeBroadcastSources.count > 1 && bar.view.sourcePickerComponent !== null
            visible: active
            sourceComponent: bar.view.sourcePickerComponent
        }
        Loader {
            id: topRecord
            objectName: "topBarRecordButton"
            anchors.verticalCenter: parent.verticalCenter
            active: bar.view.recordButtonComponent !== null
            visible: active
            sourceComponent: bar.view.recordButtonComponent
        }

        // Multiview layout switcher.
        Rectangle {
            objectName: "layoutSwitcher"
            anchors.verticalCenter: parent.verticalCenter
            width: layouts.implicitWidth + 6
            height: layouts.implicitHeight + 6
            radius: height / 2
            color: NimbTheme.surface2
            border.width: 1
            border.color: NimbTheme.borderSubtle
            Row {
                id: layouts
                anchors.centerIn: parent
                spacing: 2
                Repeater {
                    model: bar.view.multiview.layoutChoices
                    delegate: AbstractButton {
                        id: layoutButton
                        required property var modelData
                        readonly property bool selected: bar.view.multiviewLayout === modelData.raw // qmllint disable unqualified
                        focusPolicy: Qt.NoFocus
                        implicitWidth: layoutTitle.implicitWidth + 14
                        implicitHeight: layoutTitle.implicitHeight + 8
                        background: Rectangle {
                            radius: height / 2
                            color: layoutButton.selected ? NimbTheme.withOpacity(NimbTheme.accent, 0.55) : "transparent"
                        }
                        contentItem: Item {
                            Text {
                                id: layoutTitle
                                anchors.centerIn: parent
                                text: layoutButton.modelData.title
                                color: layoutButton.selected ? "white" : Qt.rgba(1, 1, 1, 0.62)
                                font.family: "DejaVu Sans Mono"
                                font.pixelSize: 10
                                font.bold: true
                            }
                        }
                        onClicked: bar.view.multiview.setMultiviewLayout(modelData.raw) // qmllint disable unqualified
                    }
                }
            }
        }

        HeaderIconButton {
            id: worldAtlasButton
            objectName: "worldAtlasButton"
            readonly property bool overflows: true
            readonly property bool offered: bar.view.worldAtlasComponent !== null
            visible: bar.onBar(worldAtlasButton)
            symbol: "globe"
            active: !!bar.view.chrome && bar.view.chrome.worldAtlasVisible
            help: bar.t("World IPTV Atlas (W)", "Dünya IPTV Kanal Atlası (W)")
            onClicked: bar.view.chrome.worldAtlasVisible = !bar.view.chrome.worldAtlasVisible
        }
        HeaderIconButton {
            id: quickJumpButton
            objectName: "quickJumpButton"
            readonly property bool overflows: true
            readonly property bool offered: bar.view.quickJumpComponent !== null
            visible: bar.onBar(quickJumpButton)
            symbol: "magnifyingglass"
            active: !!bar.view.chrome && bar.view.chrome.quickJumpVisible
            help: bar.t("Quick Jump Search (Ctrl+K)", "Hızlı Kanal Atlayıcı (Ctrl+K)")
            onClicked: bar.view.chrome.quickJumpVisible = !bar.view.chrome.quickJumpVisible
        }
        HeaderIconButton {
            id: guideButton
            objectName: "guideButton"
            readonly property bool overflows: true
            readonly property bool offered: bar.view.guideComponent !== null
            visible: bar.onBar(guideButton)
            symbol: "list.bullet.rectangle"
            active: !!bar.view.chrome && bar.view.chrome.guideVisible
            help: "EPG Guide (G)"
            onClicked: bar.view.chrome.guideVisible = !bar.view.chrome.guideVisible
        }
        HeaderIconButton {
            id: remoteButton
            objectName: "remoteButton"
            readonly property bool overflows: true
            readonly property bool offered: bar.view.remoteComponent !== null
            visible: bar.onBar(remoteButton)
            symbol: "appletvremote.gen4.fill"
            active: !!bar.view.chrome && bar.view.chrome.remoteVisible
            help: bar.t("TV Remote (T)", "TV Kumandası (T)")
            onClicked: bar.view.chrome.remoteVisible = !bar.view.chrome.remoteVisible
        }
        HeaderIconButton {
            id: secondScreenButton
            objectName: "secondScreenButton"
            readonly property bool overflows: true
            // Only once a second-screen handler is installed on the view model.
            readonly property bool offered: bar.view.viewModel.canToggleSecondScreen
            visible: bar.onBar(secondScreenButton)
            symbol: "tv.and.mediabox"
            active: bar.view.isSecondScreenModeActive
            help: bar.t("Second Screen / TV Throw", "İkinci Ekran / TV Kumanda Modu")
            onClicked: bar.view.requestSecondScreenToggle()
        }
        Loader {
            // The audio output picker takes the place of the route picker.
            anchors.verticalCenter: parent.verticalCenter
            active: bar.view.audioOutputPickerComponent !== null
            visible: active
            sourceComponent: bar.view.audioOutputPickerComponent
        }
        HeaderIconButton {
            id: phoneRemoteButton
            objectName: "phoneRemoteButton"
            readonly property bool overflows: true
            readonly property bool offered: bar.view.sidebarComponent !== null
            visible: bar.onBar(phoneRemoteButton)
            symbol: "iphone.radiowaves.left.and.right"
            active: bar.view.isPhoneRemoteRunning
            help: bar.t("Phone Wi-Fi Remote", "Telefon Kumandası")
            onClicked: bar.view.openSidebarTab("phone")
        }
        Rectangle {
            objectName: "gamepadIndicator"
            visible: bar.view.connectedGamepadName !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            radius: 12
            color: NimbTheme.withOpacity(NimbTheme.success, 0.18)
            NimbSymbol {
                anchors.centerIn: parent
                name: "gamecontroller.fill"
                size: 13
                color: NimbTheme.success
            }
            HoverHandler { id: gamepadHover }
            ToolTip.visible: gamepadHover.hovered
            ToolTip.text: bar.view.connectedGamepadName
        }
        HeaderIconButton {
            id: fullScreenButton
            objectName: "fullScreenButton"
            readonly property bool overflows: true
            readonly property bool offered: true
            visible: bar.onBar(fullScreenButton)
            symbol: bar.view.isFullScreen ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
            active: bar.view.isFullScreen
            help: bar.view.isFullScreen ? bar.t("Exit Full Screen (F / Esc)", "Tam Ekrandan Çık (F / Esc)")
                                        : bar.t("Enter Full Screen (F / F11)", "Tam Ekran (F / F11)")
            onClicked: bar.view.requestFullscreenToggle()
        }
        HeaderIconButton {
            id: miniTVButton
            objectName: "miniTVButton"
            readonly property bool overflows: true
            readonly property bool offered: true
            visible: bar.onBar(miniTVButton)
            symbol: "rectangle.inset.bottomright.filled"
            active: bar.view.isCompactMiniTV
            help: bar.t("Compact Mini TV", "Mini TV Köşe Modu")
            onClicked: bar.view.viewModel.toggleCompactMiniTV()
        }
        HeaderIconButton {
            id: pinButton
            objectName: "pinButton"
            readonly property bool overflows: true
            readonly property bool offered: true
            visible: bar.onBar(pinButton)
            symbol: "pin.fill"
            active: !!bar.view.settings.isPinnedOnTop
            help: bar.t("Pin on Top (P)", "Üstte Sabitle (P)")
            onClicked: bar.view.services.togglePinOnTop()
        }
        // What stepped aside, in a menu of its own; each entry acts as its button.
        BarMoreButton {
            id: moreButton
            objectName: "topBarMoreButton"
            menuObjectName: "topBarMoreMenu"
            entryPrefix: "topBarMore_"
            help: bar.t("More Controls", "Diğer Kontroller")
            controls: bar.movedButtons
        }
        HeaderIconButton {
            objectName: "sidebarButton"
            visible: bar.view.sidebarComponent !== null
            symbol: "sidebar.right"
            active: !!bar.view.chrome && bar.view.chrome.sidebarVisible
            help: bar.t("Toggle Sidebar (I)", "Yan Paneli Aç/Kapat (I)")
            onClicked: bar.view.chrome.sidebarVisible = !bar.view.chrome.sidebarVisible
        }
    }
}
