// The sidebar beside the broadcast stage: six tab buttons over one scrolling
// column that shows, in order, the undo pill for the newest deletion, the
// missing yt-dlp banner where it matters, and the selected tab. Its state (the
// root view, the colours, the transient input of every tab in `ui`, the cards
// the tabs show) lives in TVSidebarViewBase, lost when the sidebar is made
// again.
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

TVSidebarViewBase {
    id: sidebar
    objectName: "tvSidebar"
    scrollArea: scroller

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
        property bool badgeRed: false
        readonly property bool selected: sidebar.selectedTab === tab // qmllint disable unqualified
        readonly property color foreground: badgeRed ? sidebar.liveRed : selected ? "white" : Qt.rgba(1, 1, 1, 0.62) // qmllint disable unqualified
        // The six buttons share the bar equally.
        width: (tabBar.width - 5 * tabBar.spacing) / 6 // qmllint disable unqualified
        focusPolicy: Qt.NoFocus
        topPadding: 6
        bottomPadding: 6
        onClicked: sidebar.view.viewModel.selectedSidebarTab = tab // qmllint disable unqualified
        background: Rectangle {
            radius: 9
            color: tabButton.selected ? NimbTheme.withOpacity(sidebar.accent, 0.28) // qmllint disable unqualified
                 : tabButton.badgeRed ? NimbTheme.withOpacity(sidebar.liveRed, 0.14) : "transparent"
        }
        contentItem: Column {
            spacing: 3
            NimbSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tabButton.symbol
                size: 11.5
                color: tabButton.foreground
            }
            Text {
                objectName: "sidebarTabLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: tabButton.text
                font.pixelSize: 9
                font.weight: tabButton.selected || tabButton.badgeRed ? Font.Bold : Font.Medium
                color: tabButton.foreground
                elide: Text.ElideRight
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 9
            Layout.bottomMargin: 9
            implicitHeight: tabBar.implicitHeight
            Row {
                id: tabBar
                objectName: "sidebarTabBar"
                width: parent.width
                spacing: 3
                SidebarTabButton {
                    objectName: "sidebarChannelsTab"
                    tab: "channels"
                    symbol: "tv.fill"
                    text: sidebar.t("Channels", "Kanallar")
                }
                SidebarTabButton {
                    objectName: "sidebarLiveTab"
                    tab: "live"
                    symbol: "dot.radiowaves.left.and.right"
                    text: sidebar.t("Live", "Canlı")
                }
                SidebarTabButton {
                    objectName: "sidebarRecordingsTab"
                    tab: "recordings"
                    symbol: sidebar.ui.isRecording ? "record.circle.fill" : "record.circle"
                    badgeRed: sidebar.ui.isRecording
                    text: sidebar.t("Rec", "Kayıt")
                }
                SidebarTabButton {
                    objectName: "sidebarProfilesTab"
                    tab: "profiles"
                    symbol: "person.2.fill"
                    text: sidebar.t("Packs", "Profil")
                }
                SidebarTabButton {
                    objectName: "sidebarComfortTab"
                    tab: "comfort"
                    symbol: "gearshape.fill"
                    text: sidebar.t("Settings", "Ayarlar")
                }
                SidebarTabButton {
                    objectName: "sidebarPhoneTab"
                    tab: "phone"
                    symbol: "iphone.radiowaves.left.and.right"
                    text: sidebar.t("Phone", "Telefon")
                }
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

                // The newest undoable deletion.
                Rectangle {
                    objectName: "sidebarUndoPill"
                    visible: sidebar.ui.showsUndoPill
                    width: parent.width
                    implicitHeight: pillRow.implicitHeight + 14
                    radius: 10
                    color: NimbTheme.withOpacity(sidebar.cyan, 0.12)
                    border.width: 0.8
                    border.color: NimbTheme.withOpacity(sidebar.cyan, 0.38)
                    RowLayout {
                        id: pillRow
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        anchors.topMargin: 7
                        anchors.bottomMargin: 7
                        spacing: 7
                        NimbSymbol { name: "arrow.uturn.backward.circle.fill"; size: 13; color: sidebar.cyan }
                        Column {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 4
                            spacing: 1
                            Text {
                                text: sidebar.t("Deleted", "Silindi")
                                font.pixelSize: 9
                                font.bold: true
                                color: NimbTheme.withOpacity(sidebar.cyan, 0.88)
                            }
                            Text {
                                objectName: "sidebarUndoSummary"
                                width: parent.width
                                text: sidebar.ui.undoSummary
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: "white"
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        AbstractButton {
                            id: undoButton
                            objectName: "sidebarUndoButton"
                            text: sidebar.ui.undoButtonText
                            focusPolicy: Qt.NoFocus
                            leftPadding: 9
                            rightPadding: 9
                            topPadding: 4
                            bottomPadding: 4
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.text: sidebar.t("Restore deleted item (Ctrl+Z)", "Silinen öğeyi geri al (Ctrl+Z)")
                            onClicked: sidebar.view.viewModel.undoLastDeletion()
                            background: Rectangle { radius: height / 2; color: sidebar.cyan }
                            contentItem: Text {
                                text: undoButton.text
                                font.pixelSize: 10
                                font.bold: true
                                color: "black"
                            }
                        }
                        AbstractButton {
                            objectName: "sidebarUndoDismiss"
                            focusPolicy: Qt.NoFocus
                            padding: 2
                            onClicked: sidebar.view.viewModel.dismissUndoBanner()
                            contentItem: NimbSymbol { name: "xmark"; size: 9.5; color: Qt.rgba(1, 1, 1, 0.5) }
                        }
                    }
                }

                // yt-dlp is missing: where it matters, say how to install it.
                NimbGlassCard {
                    objectName: "sidebarMissingToolBanner"
                    visible: sidebar.ui.showsMissingToolBanner
                    width: parent.width
                    padding: 10
                    cornerRadius: 11
                    Column {
                        width: parent.width
                        spacing: 5
                        Row {
                            spacing: 5
                            NimbSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "exclamationmark.triangle.fill"
                                size: 12
                                color: NimbTheme.warning
                            }
                            Text {
                                text: sidebar.t("yt-dlp Not Installed", "yt-dlp Bulunamadı")
                                font.pixelSize: 12
                                font.bold: true
                                color: NimbTheme.warning
                            }
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: sidebar.t("IPTV works immediately. For YouTube Live & interest channels, install yt-dlp once: `sudo apt install yt-dlp`.",
                                            "IPTV hemen çalışır. YouTube Canlı ve ilgi alanı kanalları için Terminal'de bir kez `sudo apt install yt-dlp` kurun.")
                            font.pixelSize: 11
                            color: NimbTheme.textSecondary
                        }
                        NimbGlassButton {
                            objectName: "sidebarCopyInstallCommand"
                            text: sidebar.t("Copy Install Command", "Kurulum Komutunu Kopyala")
                            fontSize: 11
                            onClicked: sidebar.ui.copyInstallCommand()
                        }
                    }
                }

                // The selected tab.
                SidebarChannelsTab {
                    visible: sidebar.selectedTab === "channels"
                    sidebar: sidebar
                    width: parent.width
                }
                SidebarLazyTab {
                    id: liveTabLoader
                    sidebarView: sidebar
                    selected: sidebar.selectedTab === "live"
                    width: parent.width
                    sourceComponent: SidebarLiveTab { sidebar: liveTabLoader.sidebarView } // qmllint disable unqualified
                }
                // Made anew each time the tab is chosen.
                Loader {
                    id: recordingsTabLoader
                    // Inside the tab "sidebar" names the tab's own property.
                    readonly property TVSidebarViewBase sidebarView: sidebar
                    active: sidebar.selectedTab === "recordings"
                    visible: active
                    width: parent.width
                    sourceComponent: SidebarRecordingsTab { sidebar: recordingsTabLoader.sidebarView } // qmllint disable unqualified
                }
                SidebarLazyTab {
                    id: profilesTabLoader
                    sidebarView: sidebar
                    selected: sidebar.selectedTab === "profiles"
                    width: parent.width
                    sourceComponent: SidebarProfilesTab { sidebar: profilesTabLoader.sidebarView } // qmllint disable unqualified
                }
                SidebarLazyTab {
                    id: comfortTabLoader
                    sidebarView: sidebar
                    selected: sidebar.selectedTab === "comfort"
                    width: parent.width
                    sourceComponent: SidebarComfortTab { sidebar: comfortTabLoader.sidebarView } // qmllint disable unqualified
                }
                SidebarLazyTab {
                    id: phoneTabLoader
                    sidebarView: sidebar
                    selected: sidebar.selectedTab === "phone"
                    width: parent.width
                    sourceComponent: SidebarPhoneTab { sidebar: phoneTabLoader.sidebarView } // qmllint disable unqualified
                }
            }
        }
    }
}
