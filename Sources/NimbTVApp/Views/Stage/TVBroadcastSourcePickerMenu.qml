// The source picker: a capsule naming the source now playing ("Source 2/3",
// "Source: Web") that opens a menu with "Switch to Next Working Source" and
// one entry per source, the playing one checked. It shows nothing with fewer
// than two sources. The list, the badge and every switch are the view model's.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

AbstractButton {
    id: picker
    objectName: "sourcePicker"
    required property MainNimbTVViewBase view
    property bool compact: false
    property color cyan: NimbTheme.stageCyan

    readonly property TVBroadcastSourceListModel sources: view.activeBroadcastSources
    // Its size follows whether it is offered, not whether it shows, so a bar
    // that puts it aside when short of room still knows what it would take.
    readonly property bool offered: sources.count >= 2
    visible: offered
    focusPolicy: Qt.NoFocus
    implicitWidth: offered ? chipRow.implicitWidth + (compact ? 16 : 18) : 0
    implicitHeight: offered ? chipRow.implicitHeight + (compact ? 8 : 9) : 0
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.text: view.t("Switch broadcast source (IPTV mirrors, Official Web Player, or YouTube Live)",
                         "Yayın kaynağını değiştir (IPTV yedekleri, Resmi Web Oynatıcı veya YouTube Canlı)")
    ToolTip.delay: 500

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(picker.cyan.r, picker.cyan.g, picker.cyan.b, 0.14)
        border.width: 0.7
        border.color: Qt.rgba(picker.cyan.r, picker.cyan.g, picker.cyan.b, 0.38)
    }
    contentItem: Item {
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            NimbSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.triangle.2.circlepath"
                size: picker.compact ? 9.5 : 10
                color: picker.cyan
                lineWidth: 2.4
            }
            Text {
                objectName: "sourcePickerBadge"
                anchors.verticalCenter: parent.verticalCenter
                text: picker.sources.badge
                color: picker.cyan
                font.family: "DejaVu Sans Mono"
                font.pixelSize: picker.compact ? 10 : 11
                font.bold: true
            }
            NimbSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 8
                color: picker.cyan
                opacity: 0.75
                lineWidth: 2.4
            }
        }
    }
    onClicked: openMenu(picker)
    // Opens the menu below `anchor` (the picker, or what stands in for it).
    function openMenu(anchor: Item) { menu.popup(anchor, 0, anchor.height + 4) }

    NimbMenu {
        id: menu
        objectName: "sourcePickerMenu"
        NimbMenuItem {
            objectName: "sourcePickerNext"
            text: picker.view.t("Switch to Next Working Source", "Sonraki Çalışan Kaynağa Geç")
            onTriggered: picker.sources.chooseNext()
        }
        MenuSeparator {
            id: optionsTop
            contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle }
        }
        Instantiator {
            model: picker.sources
            delegate: NimbMenuItem {
                required property string sourceID
                required property string title
                required property bool isActive
                text: (isActive ? "\u2713 " : "") + title
                onTriggered: picker.sources.choose(sourceID)
            }
            onObjectAdded: (index, object) => menu.insertItem(index + 2, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
