// The world catalog's matches for the sidebar's search: a header with their
// count, then one row per channel that plays it on a click and pins it to the
// active profile with its button.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: section
    objectName: isPrimaryHighlight ? "sidebarCatalogSectionLeading" : "sidebarCatalogSectionTrailing"
    property SidebarChannelsTabBase tab
    property bool isPrimaryHighlight: false
    readonly property MainNimbTVViewBase view: tab.view
    readonly property SidebarUIState ui: tab.ui
    readonly property color tint: NimbTheme.stageCyan
    function t(en, tr) { return tab.t(en, tr) }

    spacing: 5

    Row {
        topPadding: section.isPrimaryHighlight ? 0 : 6
        spacing: 5
        NimbSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: section.ui.catalogIsFallback ? "sparkles" : "globe"
            size: 10
            color: section.tint
        }
        Text {
            objectName: "sidebarCatalogTitle"
            text: section.ui.catalogTitle
            font.pixelSize: 10
            font.bold: true
            color: section.tint
        }
    }

    Repeater {
        model: section.visible ? section.ui.catalogResults : null
        Rectangle {
            id: catalogRow
            objectName: "sidebarCatalogRow"
            required property string worldChannelID
            required property string name
            required property string flag
            required property bool isHealthy
            required property bool isActive
            width: section.width
            implicitHeight: catalogContent.implicitHeight + 12
            radius: 8
            color: isActive ? NimbTheme.withOpacity(section.tint, 0.18)
                            : NimbTheme.withOpacity(section.tint, section.isPrimaryHighlight ? 0.10 : 0.06)
            border.width: 0.7
            border.color: NimbTheme.withOpacity(section.tint, section.isPrimaryHighlight ? 0.35 : 0.18)

            MouseArea {
                anchors.fill: parent
                onClicked: section.view.viewModel.stage.tuneWorldChannelID(catalogRow.worldChannelID, 0)
            }
            RowLayout {
                id: catalogContent
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 7
                Text { text: catalogRow.flag; font.pixelSize: 12 }
                Column {
                    Layout.fillWidth: true
                    spacing: 1
                    Row {
                        width: parent.width
                        spacing: 4
                        Text {
                            objectName: "sidebarCatalogRowName"
                            width: Math.min(implicitWidth, parent.width - 10)
                            text: catalogRow.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            font.bold: true
                            color: "white"
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 5.5
                            height: 5.5
                            radius: 2.75
                            color: catalogRow.isHealthy ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.35)
                        }
                    }
                    Text {
                        text: section.t("Play now · World Catalog", "Hemen izle · Dünya Kataloğu")
                        font.pixelSize: 10
                        color: Qt.rgba(1, 1, 1, 0.56)
                    }
                }
                AbstractButton {
                    objectName: "sidebarCatalogPin"
                    focusPolicy: Qt.NoFocus
                    padding: 3
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: {
                        const profile = section.view.activeProfile ? String(section.view.activeProfile.name || "") : ""
                        return section.t("Pin to " + profile, profile + " profiline ekle")
                    }
                    onClicked: section.view.viewModel.world.pinWorldChannelIDToActiveProfile(catalogRow.worldChannelID)
                    contentItem: NimbSymbol { name: "plus.circle.fill"; size: 13; color: section.tint }
                }
            }
        }
    }
}
