// The sidebar beside the broadcast stage: a row of tab buttons over one
// scrolling column that shows the selected tab. Only tabs whose content
// exists are listed; the channels tab switches between the profile's list and
// the world catalog.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Rectangle {
    id: sidebar
    objectName: "tvSidebar"
    property Item view
    function t(en, tr) { return view.t(en, tr) }
    readonly property string selectedTab: String(view.value("selectedSidebarTab") || "channels")
    readonly property string scope: String(view.value("channelsViewScope") || "myList")

    implicitWidth: 374
    width: 374
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(22 / 255, 30 / 255, 70 / 255, 0.96) }
        GradientStop { position: 1; color: Qt.rgba(11 / 255, 16 / 255, 38 / 255, 0.98) }
    }

    component SidebarTabButton: AbstractButton {
        id: tabButton
        property string tab
        property string symbol
        readonly property bool selected: sidebar.selectedTab === tab
        Layout.fillWidth: true
        focusPolicy: Qt.NoFocus
        topPadding: 6
        bottomPadding: 6
        onClicked: sidebar.view.setValue("selectedSidebarTab", tab)
        background: Rectangle {
            radius: 9
            color: tabButton.selected ? NimbTheme.withOpacity(NimbTheme.accent, 0.28) : "transparent"
        }
        contentItem: Column {
            spacing: 3
            NimbSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tabButton.symbol
                size: 11.5
                color: tabButton.selected ? "white" : Qt.rgba(1, 1, 1, 0.62)
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tabButton.text
                font.pixelSize: 9
                font.weight: tabButton.selected ? Font.Bold : Font.Medium
                color: tabButton.selected ? "white" : Qt.rgba(1, 1, 1, 0.62)
            }
        }
    }

    component SidebarScopeButton: AbstractButton {
        id: scopeButton
        property string scope
        property string symbol
        readonly property bool selected: sidebar.scope === scope
        Layout.fillWidth: true
        focusPolicy: Qt.NoFocus
        leftPadding: 7
        rightPadding: 7
        topPadding: 5.5
        bottomPadding: 5.5
        onClicked: sidebar.view.setValue("channelsViewScope", scope)
        background: Rectangle {
            radius: 7.5
            color: scopeButton.selected ? NimbTheme.withOpacity(NimbTheme.accent, 0.45) : "transparent"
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
                    font.pixelSize: 11
                    font.weight: scopeButton.selected ? Font.Bold : Font.DemiBold
                    color: scopeButton.selected ? "white" : Qt.rgba(1, 1, 1, 0.62)
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 9
            Layout.bottomMargin: 9
            spacing: 3
            SidebarTabButton {
                objectName: "sidebarChannelsTab"
                tab: "channels"
                symbol: "tv.fill"
                text: sidebar.t("Channels", "Kanallar")
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Qt.rgba(1, 1, 1, 0.14) }

        Flickable {
            id: scroller
            objectName: "sidebarScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 26
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: column
                x: 13
                y: 13
                width: scroller.width - 26
                spacing: 12

                // The channels tab.
                Column {
                    visible: sidebar.selectedTab === "channels"
                    width: parent.width
                    spacing: 10
                    Rectangle {
                        width: parent.width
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
                            SidebarScopeButton {
                                objectName: "sidebarMyListScope"
                                scope: "myList"
                                symbol: "tv.fill"
                                text: sidebar.t("My List", "Listem") + " (" + sidebar.view.profileChannelCount + ")"
                            }
                            SidebarScopeButton {
                                objectName: "sidebarWorldScope"
                                scope: "world"
                                symbol: "globe"
                                text: {
                                    const n = worldCount.value
                                    const label = sidebar.t("World", "Dünya")
                                    if (n <= 0)
                                        return label
                                    return label + " (" + (n < 1000 ? n : Math.floor(n / 1000) + "K+") + ")"
                                }
                            }
                        }
                    }
                    Loader {
                        objectName: "sidebarWorldTabLoader"
                        active: sidebar.selectedTab === "channels" && sidebar.scope === "world"
                        width: parent.width
                        sourceComponent: Component { WorldIPTVSidebarTabView { view: sidebar.view; width: column.width } }
                    }
                }
            }
        }
    }

    // The world catalog's channel count for the scope button.
    WorldTabState { id: worldCount; viewModel: sidebar.view.vm; readonly property int value: catalogChannelCount }
}
