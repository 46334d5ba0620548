// The sidebar's channels tab: the scope switch (the profile's list or the
// world catalog) with the add-channel drawer's button and the guide button,
// the drawer while it is open, then the chosen list.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

SidebarChannelsTabBase {
    id: tab
    objectName: "sidebarChannelsContent"

    spacing: 10

    component ScopeButton: AbstractButton {
        id: scopeButton
        property string scope
        property string symbol
        readonly property bool selected: tab.sidebar.scope === scope // qmllint disable unqualified
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        focusPolicy: Qt.NoFocus
        leftPadding: 7
        rightPadding: 7
        topPadding: 5.5
        bottomPadding: 5.5
        onClicked: tab.view.viewModel.channelsViewScope = scope // qmllint disable unqualified
        background: Rectangle {
            radius: 7.5
            color: scopeButton.selected ? NimbTheme.withOpacity(tab.accent, 0.45) : "transparent" // qmllint disable unqualified
        }
        contentItem: Item {
            implicitHeight: scopeRow.implicitHeight
            Row {
                id: scopeRow
                anchors.centerIn: parent
                spacing: 4
                NimbSymbol {
                    name: scopeButton.symbol
                    size: 10
                    color: scopeButton.selected ? "white" : Qt.rgba(1, 1, 1, 0.62)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: scopeButton.text
                    font.pixelSize: 10
                    font.weight: scopeButton.selected ? Font.Bold : Font.DemiBold
                    color: scopeButton.selected ? "white" : Qt.rgba(1, 1, 1, 0.62)
                }
            }
        }
    }

    component SquareButton: AbstractButton {
        id: square
        property string symbol
        property color symbolColor
        property color fill
        property string help
        Layout.preferredWidth: 28
        Layout.preferredHeight: 28
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        background: Rectangle { radius: 9; color: square.fill }
        contentItem: Item {
            NimbSymbol { anchors.centerIn: parent; name: square.symbol; size: 11; color: square.symbolColor }
        }
    }

    RowLayout {
        width: parent.width
        spacing: 6
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: scopeSwitch.implicitHeight + 6
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.28)
            border.width: 0.7
            border.color: Qt.rgba(1, 1, 1, 0.10)
            RowLayout {
                id: scopeSwitch
                anchors.fill: parent
                anchors.margins: 3
                spacing: 3
                ScopeButton {
                    objectName: "sidebarMyListScope"
                    scope: "myList"
                    symbol: "tv.fill"
                    text: tab.ui.myListScopeText
                }
                ScopeButton {
                    objectName: "sidebarWorldScope"
                    scope: "world"
                    symbol: "globe"
                    text: tab.ui.worldScopeText
                }
            }
        }
        SquareButton {
            objectName: "sidebarDrawerButton"
            symbol: tab.ui.isAddChannelDrawerOpen ? "xmark" : "plus"
            symbolColor: tab.ui.isAddChannelDrawerOpen ? "black" : tab.cyan
            fill: tab.ui.isAddChannelDrawerOpen ? tab.cyan : NimbTheme.withOpacity(tab.cyan, 0.15)
            help: tab.t("Add Custom Channel / IPTV .m3u / Local Folder", "Özel Kanal / IPTV .m3u / Yerel Klasör Ekle")
            onClicked: tab.ui.isAddChannelDrawerOpen = !tab.ui.isAddChannelDrawerOpen
        }
        // The guide button shows once the window has a guide to show.
        SquareButton {
            objectName: "sidebarGuideButton"
            visible: tab.view.guideComponent !== null
            symbol: "list.bullet.rectangle"
            symbolColor: !!tab.view.chrome && tab.view.chrome.guideVisible ? tab.cyan : Qt.rgba(1, 1, 1, 0.82)
            fill: Qt.rgba(1, 1, 1, 0.08)
            help: tab.t("EPG Guide (G)", "EPG Yayın Rehberi (G)")
            onClicked: tab.view.chrome.guideVisible = !tab.view.chrome.guideVisible
        }
    }

    // The add-channel drawer.
    NimbGlassCard {
        objectName: "sidebarAddChannelDrawer"
        visible: tab.ui.isAddChannelDrawerOpen
        width: parent.width
        padding: 11
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            RowLayout {
                width: parent.width
                NimbSymbol { name: "plus.circle.fill"; size: 13; color: tab.cyan }
                Text {
                    Layout.fillWidth: true
                    text: tab.t("Add Hybrid Channel", "Hibrit Kanal Ekle")
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: tab.cyan
                }
                BusyIndicator {
                    objectName: "sidebarDrawerSpinner"
                    visible: running
                    running: tab.view.viewModel.isRefreshingGuide || tab.view.isTuning
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: tab.t("Interests (comma-separated), @handle, YouTube playlist, or direct .m3u8 live stream URL.",
                            "İlgi alanları (virgülle), @kanal, YouTube playlist veya doğrudan .m3u8 canlı yayın linki yazın.")
                font.pixelSize: 11
                color: NimbTheme.textSecondary
            }
            RowLayout {
                width: parent.width
                spacing: 6
                NimbGlassTextField {
                    id: topicField
                    objectName: "sidebarTopicField"
                    Layout.fillWidth: true
                    font.pixelSize: 12
                    verticalPadding: 4
                    placeholderText: tab.t("space, @NASA, lofi, https://...m3u8", "uzay, yazılım, @kanal, belgesel")
                    text: tab.ui.topicInput
                    onTextEdited: tab.ui.topicInput = text
                    onAccepted: tab.ui.submitHybridInput()
                }
                NimbPrimaryButton {
                    id: addButton
                    objectName: "sidebarTopicAddButton"
                    enabled: tab.ui.topicInput.trim() !== ""
                    opacity: enabled ? 1 : 0.45
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    onClicked: tab.ui.submitHybridInput()
                    contentItem: Item {
                        implicitWidth: 12
                        implicitHeight: 12
                        NimbSymbol { anchors.centerIn: parent; name: "plus"; size: 12; color: "black" }
                    }
                }
            }
            RowLayout {
                width: parent.width
                spacing: 6
                NimbGlassButton {
                    objectName: "sidebarImportM3UButton"
                    Layout.fillWidth: true
                    symbol: "antenna.radiowaves.left.and.right"
                    text: tab.t("Import IPTV .m3u", "IPTV .m3u Yükle")
                    fontSize: 12
                    onClicked: tab.view.library.presentImportM3UPanel()
                }
                NimbGlassButton {
                    objectName: "sidebarFolderTVButton"
                    symbol: "folder.fill.badge.play"
                    text: tab.t("Folder TV", "Klasör TV")
                    fontSize: 12
                    help: tab.t("Personal 24/7 Local Folder TV Channel", "Yerel Klasörden 7/24 Kişisel TV Kanalı")
                    onClicked: tab.view.library.presentAddLocalFolderChannelPanel()
                }
            }
        }
    }

    Loader {
        objectName: "sidebarWorldTabLoader"
        active: tab.visible && tab.sidebar.scope === "world"
        visible: active
        width: parent.width
        sourceComponent: Component { WorldIPTVSidebarTabView { view: tab.view; width: tab.width } } // qmllint disable unqualified
    }

    SidebarMyListContent {
        visible: tab.sidebar.scope !== "world"
        tab: tab
        width: parent.width
    }
}
