// The catch-up digest over the stage: "What did I miss?" for the playing
// programme, its chapter outline as bullets and its caption highlights in
// quotation marks, in a 480-wide panel centred on the stage. The view model
// builds the digest; the panel only shows it and closes it (the close
// button, or a click beside the panel), by clearing the view model's digest.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Item {
    id: root
    objectName: "catchUpDigest"
    property NimbTVViewModel viewModel
    readonly property var digest: viewModel ? viewModel.library.activeCatchUpDigest : undefined
    readonly property var chapterPoints: digest && digest.chapterPoints ? digest.chapterPoints : []
    readonly property var keySentences: digest && digest.keySentences ? digest.keySentences : []
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    function close() { viewModel.library.activeCatchUpDigest = null }
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 1, 1)

    MouseArea {
        anchors.fill: parent
        onClicked: root.close()
    }

    Item {
        id: panel
        objectName: "catchUpDigestPanel"
        width: 480
        height: stack.implicitHeight + 36
        x: (root.width - width) / 2
        y: (root.height - height) / 2

        // Swallows clicks on the panel itself.
        MouseArea { anchors.fill: parent }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 12
            radius: 18
            color: Qt.rgba(0, 0, 0, 0.35)
            scale: 1.04
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: Qt.rgba(11 / 255, 17 / 255, 40 / 255, 0.94)
            border.width: 1
            border.color: Qt.rgba(root.cyan.r, root.cyan.g, root.cyan.b, 0.38)
        }

        ColumnLayout {
            id: stack
            x: 18
            y: 18
            width: parent.width - 36
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                NimbSymbol { name: "sparkles"; size: 13; color: root.cyan }
                Text {
                    objectName: "catchUpDigestHeading"
                    Layout.fillWidth: true
                    text: root.t("What Did I Miss? — Broadcast Digest", "Neyi Kaçırdım? — Hızlı Yayın Özeti")
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.bold: true
                    color: root.cyan
                }
                AbstractButton {
                    objectName: "catchUpDigestClose"
                    focusPolicy: Qt.NoFocus
                    implicitWidth: 24
                    implicitHeight: 24
                    onClicked: root.close()
                    background: Rectangle { radius: width / 2; color: Qt.rgba(1, 1, 1, 0.1) }
                    contentItem: Item {
                        NimbSymbol { anchors.centerIn: parent; name: "xmark"; size: 11; color: Qt.rgba(1, 1, 1, 0.75) }
                    }
                }
            }

            Text {
                objectName: "catchUpDigestTitle"
                Layout.fillWidth: true
                text: root.digest && root.digest.title ? root.digest.title : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: "white"
            }

            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Qt.rgba(1, 1, 1, 0.16) }

            Flickable {
                id: scroller
                objectName: "catchUpDigestScroll"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(300, sections.implicitHeight)
                contentWidth: width
                contentHeight: sections.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: scroller.contentHeight > scroller.height }

                Column {
                    id: sections
                    width: scroller.width - 10
                    spacing: 12

                    Column {
                        objectName: "catchUpDigestChapters"
                        visible: root.chapterPoints.length > 0
                        width: parent.width
                        spacing: 5
                        Text {
                            text: root.t("CHAPTER OUTLINE", "BÖLÜM AKIŞI")
                            font.pixelSize: 10
                            font.weight: Font.Black
                            font.family: "monospace"
                            color: Qt.rgba(1, 1, 1, 0.5)
                        }
                        Repeater {
                            model: root.chapterPoints
                            Text {
                                required property string modelData
                                objectName: "catchUpDigestChapter"
                                width: parent ? parent.width : 0
                                text: "• " + modelData
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: Qt.rgba(1, 1, 1, 0.9)
                            }
                        }
                    }

                    Column {
                        objectName: "catchUpDigestSentences"
                        visible: root.keySentences.length > 0
                        width: parent.width
                        spacing: 6
                        Text {
                            text: root.t("CAPTION HIGHLIGHTS", "ALTYAZIDAN ÖNE ÇIKANLAR")
                            font.pixelSize: 10
                            font.weight: Font.Black
                            font.family: "monospace"
                            color: Qt.rgba(1, 1, 1, 0.5)
                        }
                        Repeater {
                            model: root.keySentences
                            Rectangle {
                                id: quote
                                required property string modelData
                                objectName: "catchUpDigestSentence"
                                readonly property string text: "\u201C" + modelData + "\u201D"
                                width: parent ? parent.width : 0
                                implicitHeight: quoteText.implicitHeight + 16
                                radius: 8
                                color: Qt.rgba(1, 1, 1, 0.06)
                                Text {
                                    id: quoteText
                                    x: 8
                                    y: 8
                                    width: parent.width - 16
                                    text: quote.text
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 12
                                    color: Qt.rgba(1, 227 / 255, 138 / 255, 1)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
