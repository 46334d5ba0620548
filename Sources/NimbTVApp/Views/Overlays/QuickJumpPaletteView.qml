// The quick-jump palette: one search field over channels, programmes, mosaics,
// profiles and world channels. The field takes the keyboard on the next turn
// of the event loop; Up/Down move the highlight, Return acts on it, Escape
// closes. With no match the typed text can become a new channel.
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
    objectName: "quickJumpPalette"
    property NimbTVViewModel viewModel: null

    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 1, 1)
    // The open palette's state; made with each opening, so it starts empty.
    // (The loaded pane is the Component below, which qmllint knows only as the
    // Loader's QObject item.)
    readonly property QuickJumpUIState ui: content.item ? content.item.ui : null // qmllint disable type

    Loader {
        id: content
        anchors.fill: parent
        active: root.visible
        sourceComponent: Component {
            Item {
                id: pane
                readonly property QuickJumpUIState ui: QuickJumpUIState { viewModel: root.viewModel } // qmllint disable unqualified

                Item {
                    id: panel
                    objectName: "quickJumpPanel"
                    width: 560
                    height: column.implicitHeight
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Math.max(20, root.height * 0.14) // qmllint disable unqualified

                    // Swallows clicks on the panel itself.
                    MouseArea { anchors.fill: parent }

                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 14
                        radius: 18
                        color: Qt.rgba(0, 0, 0, 0.35)
                        scale: 1.04
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 18
                        color: Qt.rgba(11 / 255, 17 / 255, 40 / 255, 0.92)
                        border.width: 1
                        border.color: Qt.rgba(root.cyan.r, root.cyan.g, root.cyan.b, 0.35) // qmllint disable unqualified
                    }

                    ColumnLayout {
                        id: column
                        width: parent.width
                        spacing: 0

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.topMargin: 13
                            Layout.bottomMargin: 13
                            spacing: 10
                            NimbSymbol { name: "magnifyingglass"; size: 16; color: root.cyan } // qmllint disable unqualified
                            TextField {
                                id: field
                                objectName: "quickJumpField"
                                Layout.fillWidth: true
                                Layout.preferredHeight: 26
                                background: null
                                padding: 0
                                color: "white"
                                placeholderText: pane.ui.placeholderText
                                placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
                                font.pixelSize: 15
                                font.weight: Font.Medium
                                text: pane.ui.query
                                onTextEdited: pane.ui.query = text
                                Keys.onUpPressed: pane.ui.moveUp()
                                Keys.onDownPressed: pane.ui.moveDown()
                                Keys.onReturnPressed: pane.ui.submit()
                                Keys.onEnterPressed: pane.ui.submit()
                                Keys.onEscapePressed: pane.ui.close()
                            }
                            Rectangle {
                                implicitWidth: hint.implicitWidth + 12
                                implicitHeight: hint.implicitHeight + 6
                                radius: 5
                                color: Qt.rgba(1, 1, 1, 0.08)
                                Text {
                                    id: hint
                                    anchors.centerIn: parent
                                    text: "Ctrl+K"
                                    color: Qt.rgba(1, 1, 1, 0.45)
                                    font.pixelSize: 10
                                    font.bold: true
                                    font.family: "monospace"
                                }
                            }
                        }
                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.16) }

                        ListView {
                            id: list
                            objectName: "quickJumpList"
                            visible: pane.ui.count > 0
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.min(360, contentHeight + 20)
                            topMargin: 10
                            bottomMargin: 10
                            leftMargin: 10
                            rightMargin: 10
                            clip: true
                            spacing: 4
                            model: pane.ui.results
                            ScrollBar.vertical: ScrollBar {}
                            delegate: Rectangle {
                                id: row
                                objectName: "quickJumpRow"
                                required property int index
                                required property string title
                                required property string subtitle
                                required property string symbolName
                                required property color accent
                                required property string thumbnailURL
                                required property string badge
                                required property bool badgeIsLive
                                required property bool fillsThumbnail
                                readonly property bool selected: index === pane.ui.effectiveSelection // qmllint disable unqualified
                                width: ListView.view.width - 20
                                implicitHeight: rowLayout.implicitHeight + 14
                                radius: 10
                                color: selected ? Qt.rgba(accent.r, accent.g, accent.b, 0.24) : "transparent"
                                RowLayout {
                                    id: rowLayout
                                    anchors.fill: parent
                                    anchors.leftMargin: 10
                                    anchors.rightMargin: 10
                                    spacing: 10
                                    CachedTVThumbnailView {
                                        Layout.preferredWidth: 40
                                        Layout.preferredHeight: 26
                                        urlString: row.thumbnailURL
                                        fallbackSymbol: row.symbolName
                                        accent: row.selected ? "white" : row.accent
                                        cornerRadius: 7
                                        fitMode: row.fillsThumbnail ? "fillCover" : "fitLogo"
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Text {
                                            objectName: "quickJumpRowTitle"
                                            Layout.fillWidth: true
                                            text: row.title
                                            textFormat: Text.PlainText
                                            color: "white"
                                            font.pixelSize: 13
                                            font.weight: Font.DemiBold
                                            elide: Text.ElideRight
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: row.subtitle
                                            textFormat: Text.PlainText
                                            color: Qt.rgba(1, 1, 1, 0.58)
                                            font.pixelSize: 11
                                            elide: Text.ElideRight
                                        }
                                    }
                                    Rectangle {
                                        objectName: "quickJumpBadge"
                                        property string text: row.badge
                                        implicitWidth: badgeText.implicitWidth + 14
                                        implicitHeight: badgeText.implicitHeight + 6
                                        radius: height / 2
                                        color: row.badgeIsLive ? Qt.rgba(1, 77 / 255, 109 / 255, 0.24)
                                                               : Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.16)
                                        Text {
                                            id: badgeText
                                            anchors.centerIn: parent
                                            text: row.badge
                                            textFormat: Text.PlainText
                                            color: row.badgeIsLive ? Qt.rgba(1, 138 / 255, 160 / 255, 1) : row.accent
                                            font.pixelSize: 10
                                            font.weight: Font.Black
                                            font.family: "monospace"
                                        }
                                    }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: pane.ui.activate(row.index) // qmllint disable unqualified
                                }
                            }
                        }

                        ColumnLayout {
                            objectName: "quickJumpEmpty"
                            visible: pane.ui.count === 0
                            Layout.fillWidth: true
                            Layout.topMargin: 26
                            Layout.bottomMargin: 26
                            spacing: 6
                            Text {
                                objectName: "quickJumpEmptyText"
                                Layout.alignment: Qt.AlignHCenter
                                text: pane.ui.emptyText
                                color: Qt.rgba(1, 1, 1, 0.65)
                                font.pixelSize: 13
                                font.weight: Font.Medium
                            }
                            NimbPrimaryButton {
                                objectName: "quickJumpCreateButton"
                                visible: pane.ui.showsCreate
                                Layout.alignment: Qt.AlignHCenter
                                Layout.maximumWidth: 520
                                text: "+ " + pane.ui.createText
                                font.pixelSize: 11
                                onClicked: pane.ui.createChannel()
                            }
                        }

                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.12) }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.topMargin: 7
                            Layout.bottomMargin: 7
                            spacing: 14
                            Repeater {
                                model: pane.ui.footerHints
                                Text {
                                    required property string modelData
                                    text: modelData
                                    color: Qt.rgba(1, 1, 1, 0.45)
                                    font.pixelSize: 10
                                    font.family: "monospace"
                                }
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "quickJumpCount"
                                text: pane.ui.countText
                                color: Qt.rgba(1, 1, 1, 0.45)
                                font.pixelSize: 10
                                font.family: "monospace"
                            }
                        }
                    }
                }

                // The field takes the keyboard on the next turn of the event loop.
                Timer {
                    interval: 0
                    running: true
                    onTriggered: field.forceActiveFocus()
                }
            }
        }
    }
}
