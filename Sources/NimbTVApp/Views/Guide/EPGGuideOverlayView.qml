// The broadcast guide: a glass panel over the stage listing the active
// profile's channels as the sidebar's search shows them, one row each with
// what is on now, up next and later. Rows come from TVEpgGuideUIState, which is
// made when the overlay shows and dropped when it hides. Tuning, "Watch Now"
// and the record entries leave the guide open; the close button, the
// multiview button and a preset chip close it first.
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

Item {
    id: root
    objectName: "epgGuide"
    property NimbTVViewModel viewModel: null

    readonly property color cyan: NimbTheme.stageCyan
    // The open guide's state; null while hidden. (The loaded pane is the
    // Component below, which qmllint knows only as the Loader's QObject item.)
    readonly property TVEpgGuideUIState guide: content.item ? content.item.guide : null // qmllint disable type

    Loader {
        id: content
        anchors.fill: parent
        active: root.visible
        sourceComponent: Component {
            Item {
                id: pane
                readonly property TVEpgGuideUIState guide: TVEpgGuideUIState { viewModel: root.viewModel } // qmllint disable unqualified

                Item {
                    id: panel
                    objectName: "epgGuidePanel"
                    width: Math.min(980, pane.width - 48)
                    height: Math.min(540, pane.height - 48)
                    anchors.centerIn: parent

                    // Swallows clicks on the panel itself.
                    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

                    // Shadow, black at 0.65, 12 down.
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 12
                        anchors.bottomMargin: -12
                        radius: 22
                        color: Qt.rgba(0, 0, 0, 0.4)
                        scale: 1.03
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 22
                        color: Qt.rgba(0.10, 0.12, 0.18, 0.85)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 22
                        color: Qt.rgba(11 / 255, 17 / 255, 40 / 255, 0.88)
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.18)
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 18
                        spacing: 12

                        // --- header ---
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            NimbSymbol { name: "list.bullet.rectangle.portrait.fill"; size: 16; lineWidth: 2.4; color: root.cyan } // qmllint disable unqualified
                            Column {
                                spacing: 2
                                Text {
                                    objectName: "epgGuideTitle"
                                    text: pane.guide.title
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.pixelSize: 15
                                    font.bold: true
                                }
                                Text {
                                    objectName: "epgGuideSubtitle"
                                    text: pane.guide.subtitle
                                    textFormat: Text.PlainText
                                    color: Qt.rgba(1, 1, 1, 0.65)
                                    font.pixelSize: 11
                                }
                            }
                            Item { Layout.fillWidth: true }
                            NimbGlassButton {
                                objectName: "epgGuideMultiviewButton"
                                visible: pane.guide.showsMultiviewButton
                                symbol: "square.grid.2x2"
                                text: pane.guide.multiviewButtonText
                                fontSize: 11
                                font.weight: Font.DemiBold
                                onClicked: pane.guide.switchMultiview()
                            }
                            AbstractButton {
                                objectName: "epgGuideCloseButton"
                                implicitWidth: 28
                                implicitHeight: 28
                                hoverEnabled: true
                                ToolTip.visible: hovered
                                ToolTip.text: "Esc / G"
                                ToolTip.delay: 500
                                background: Rectangle { radius: 14; color: Qt.rgba(1, 1, 1, 0.12) }
                                contentItem: Item {
                                    NimbSymbol { anchors.centerIn: parent; name: "xmark"; size: 12; lineWidth: 2.4; color: Qt.rgba(1, 1, 1, 0.8) }
                                }
                                onClicked: pane.guide.close()
                            }
                        }

                        // --- chips: category groups, then saved mosaics ---
                        Flickable {
                            objectName: "epgGuideChips"
                            visible: pane.guide.showsChips
                            Layout.fillWidth: true
                            Layout.preferredHeight: chips.implicitHeight
                            contentWidth: chips.implicitWidth
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            clip: true
                            Row {
                                id: chips
                                spacing: 6
                                Repeater {
                                    model: pane.guide.groupChips
                                    delegate: AbstractButton {
                                        id: groupChip
                                        objectName: "epgGuideGroupChip"
                                        required property string title
                                        required property string group
                                        required property bool isSelected
                                        text: title
                                        leftPadding: 10
                                        rightPadding: 10
                                        topPadding: 4
                                        bottomPadding: 4
                                        font.pixelSize: 11
                                        font.weight: isSelected ? Font.Bold : Font.Medium
                                        contentItem: Text {
                                            text: groupChip.text
                                            textFormat: Text.PlainText
                                            font: groupChip.font
                                            color: groupChip.isSelected ? "white" : Qt.rgba(1, 1, 1, 0.75)
                                        }
                                        background: Rectangle {
                                            radius: height / 2
                                            color: groupChip.isSelected ? Qt.rgba(root.cyan.r, root.cyan.g, root.cyan.b, 0.35) // qmllint disable unqualified
                                                                     : Qt.rgba(1, 1, 1, 0.08)
                                        }
                                        onClicked: pane.guide.chooseGroup(group) // qmllint disable unqualified
                                    }
                                }
                                Repeater {
                                    model: pane.guide.presetChips
                                    delegate: AbstractButton {
                                        id: presetChip
                                        objectName: "epgGuidePresetChip"
                                        required property string presetID
                                        required property string label
                                        required property color accent
                                        text: label
                                        leftPadding: 9
                                        rightPadding: 9
                                        topPadding: 4
                                        bottomPadding: 4
                                        font.pixelSize: 11
                                        font.bold: true
                                        contentItem: Row {
                                            spacing: 4
                                            NimbSymbol {
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: "square.grid.2x2.fill"
                                                size: 10
                                                color: "white"
                                            }
                                            Text {
                                                text: presetChip.text
                                                textFormat: Text.PlainText
                                                font: presetChip.font
                                                color: "white"
                                            }
                                        }
                                        background: Rectangle {
                                            radius: height / 2
                                            color: Qt.rgba(presetChip.accent.r, presetChip.accent.g, presetChip.accent.b, 0.35)
                                        }
                                        onClicked: pane.guide.launchPreset(presetID) // qmllint disable unqualified
                                    }
                                }
                            }
                        }

                        // --- column headings ---
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 10
                            Layout.rightMargin: 10
                            spacing: 10
                            Repeater {
                                model: pane.guide.columnHeadings
                                delegate: Text {
                                    objectName: "epgGuideHeading"
                                    required property int index
                                    required property string modelData
                                    Layout.preferredWidth: index === 0 ? 196 - 10 : 1
                                    Layout.fillWidth: index > 0
                                    text: modelData
                                    textFormat: Text.PlainText
                                    color: Qt.rgba(1, 1, 1, 0.5)
                                    font.pixelSize: 10
                                    font.weight: Font.ExtraBold
                                    font.family: "monospace"
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.16) }

                        // --- rows, or the empty state ---
                        ListView {
                            id: list
                            objectName: "epgGuideList"
                            visible: pane.guide.rowCount > 0
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            topMargin: 2
                            bottomMargin: 2
                            clip: true
                            spacing: 8
                            boundsBehavior: Flickable.StopAtBounds
                            model: pane.guide.rows
                            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                            delegate: EPGGuideRow {
                                width: ListView.view.width - 12
                                guide: pane.guide // qmllint disable unqualified
                                menuComponent: rowMenu // qmllint disable unqualified
                            }
                        }
                        Item {
                            objectName: "epgGuideEmptyState"
                            visible: pane.guide.rowCount === 0
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Column {
                                anchors.centerIn: parent
                                width: Math.min(parent.width, 520)
                                spacing: 10
                                NimbBrandMark {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    size: 38
                                    style: "app"
                                    app: "nimbtv"
                                    opacity: 0.45
                                }
                                Text {
                                    objectName: "epgGuideEmptyText"
                                    width: parent.width
                                    text: pane.guide.emptyText
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    color: Qt.rgba(1, 1, 1, 0.68)
                                    font.pixelSize: 13
                                }
                            }
                        }
                    }
                }

                Component {
                    id: rowMenu
                    NimbMenu {
                        id: menu
                        property int row: -1
                        NimbMenuItem {
                            text: pane.guide.menuTexts[0] // qmllint disable unqualified
                            onTriggered: pane.guide.tuneRow(menu.row) // qmllint disable unqualified
                        }
                        MenuSeparator { contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle } }
                        NimbMenuItem {
                            text: pane.guide.menuTexts[1] // qmllint disable unqualified
                            onTriggered: pane.guide.recordRow(menu.row, 0) // qmllint disable unqualified
                        }
                        NimbMenuItem {
                            text: pane.guide.menuTexts[2] // qmllint disable unqualified
                            onTriggered: pane.guide.recordRow(menu.row, 30) // qmllint disable unqualified
                        }
                        NimbMenuItem {
                            text: pane.guide.menuTexts[3] // qmllint disable unqualified
                            onTriggered: pane.guide.recordRow(menu.row, 60) // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }
}
