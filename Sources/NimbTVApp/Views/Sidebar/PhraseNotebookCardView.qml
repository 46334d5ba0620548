// The notebook card of the channels tab: a closed group whose header names
// the notebook and counts every saved note. Opened: Save Moment and Digest,
// then the ten newest notes (position, channel, the subtitle lines, a delete
// button) and the two export buttons, or a hint while there are none. Every
// button is a view-model operation; the view model answers in its toast.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "phraseNotebookCard"
    property NimbTVViewModel viewModel
    property bool expanded: false
    readonly property PhraseNotebookCardUIState cardState: PhraseNotebookCardUIState { viewModel: card.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    readonly property color gold: Qt.rgba(1, 227 / 255, 138 / 255, 1)
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 1, 1)

    width: 348 // the sidebar's column; a host that sizes the card overrides it
    padding: 11
    cornerRadius: 12

    Column {
        width: parent.width
        spacing: 6

        AbstractButton {
            objectName: "phraseNotebookToggle"
            width: parent.width
            focusPolicy: Qt.NoFocus
            onClicked: card.expanded = !card.expanded
            contentItem: RowLayout {
                spacing: 6
                NimbSymbol {
                    name: card.expanded ? "chevron.down" : "chevron.right"
                    size: 10
                    color: card.gold
                }
                NimbSymbol { name: "bookmark.fill"; size: 11; color: card.gold }
                Text {
                    objectName: "phraseNotebookHeader"
                    Layout.fillWidth: true
                    text: card.cardState.headerText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.bold: true
                    color: card.gold
                }
            }
        }

        Column {
            objectName: "phraseNotebookContent"
            visible: card.expanded
            width: parent.width
            spacing: 7
            topPadding: 6

            RowLayout {
                width: parent.width
                spacing: 6
                NimbPrimaryButton {
                    objectName: "phraseNotebookSave"
                    Layout.fillWidth: true
                    text: card.t("Save Moment (B)", "Anı Kaydet (B)")
                    font.pixelSize: 11
                    topPadding: 5
                    bottomPadding: 5
                    onClicked: card.viewModel.library.saveCurrentPhraseNote("")
                }
                NimbGlassButton {
                    objectName: "phraseNotebookDigest"
                    symbol: "text.quote"
                    text: card.t("Digest", "Özet")
                    fontSize: 11
                    topPadding: 5
                    bottomPadding: 5
                    onClicked: card.viewModel.library.showCatchUpDigest()
                }
            }

            Repeater {
                model: card.expanded ? card.cardState.notes : null
                Rectangle {
                    id: noteRow
                    required property var noteID
                    required property string timestamp
                    required property string channelName
                    required property string primaryText
                    required property string secondaryText
                    objectName: "phraseNoteRow"
                    width: parent ? parent.width : 0
                    implicitHeight: noteLayout.implicitHeight + 12
                    radius: 7
                    color: Qt.rgba(1, 1, 1, 0.05)
                    RowLayout {
                        id: noteLayout
                        anchors.fill: parent
                        anchors.margins: 6
                        spacing: 6
                        Column {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 2
                            RowLayout {
                                width: parent.width
                                spacing: 5
                                Text {
                                    objectName: "phraseNoteTime"
                                    text: noteRow.timestamp
                                    font.pixelSize: 10
                                    font.bold: true
                                    font.family: "monospace"
                                    color: card.cyan
                                }
                                Text {
                                    objectName: "phraseNoteChannel"
                                    Layout.fillWidth: true
                                    text: noteRow.channelName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                    color: Qt.rgba(1, 1, 1, 0.6)
                                }
                            }
                            Text {
                                objectName: "phraseNotePrimary"
                                width: parent.width
                                text: noteRow.primaryText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: Qt.rgba(1, 1, 1, 0.92)
                            }
                            Text {
                                objectName: "phraseNoteSecondary"
                                visible: noteRow.secondaryText !== ""
                                width: parent.width
                                text: noteRow.secondaryText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                font.pixelSize: 10
                                color: card.gold
                            }
                        }
                        AbstractButton {
                            objectName: "phraseNoteDelete"
                            Layout.alignment: Qt.AlignTop
                            Layout.leftMargin: 4
                            focusPolicy: Qt.NoFocus
                            onClicked: card.viewModel.library.deletePhraseNote(noteRow.noteID)
                            contentItem: NimbSymbol { name: "xmark"; size: 9; color: Qt.rgba(1, 1, 1, 0.42) }
                        }
                    }
                }
            }

            RowLayout {
                visible: card.cardState.hasNotes
                spacing: 6
                NimbGlassButton {
                    objectName: "phraseNotebookExportMarkdown"
                    text: "Markdown .md"
                    fontSize: 10.5
                    topPadding: 4
                    bottomPadding: 4
                    onClicked: card.viewModel.library.exportPhraseNotesMarkdown()
                }
                NimbGlassButton {
                    objectName: "phraseNotebookExportJSON"
                    text: "JSON"
                    fontSize: 10.5
                    topPadding: 4
                    bottomPadding: 4
                    onClicked: card.viewModel.library.exportPhraseNotesJSON()
                }
            }
            Text {
                objectName: "phraseNotebookHint"
                visible: !card.cardState.hasNotes
                width: parent.width
                wrapMode: Text.Wrap
                text: card.t("Press B or click a live subtitle line while watching to collect phrases & moments.",
                             "İzlerken B tuşuna basın veya canlı altyazıya tıklayın — ifadeler ve anlar burada birikir.")
                font.pixelSize: 11
                color: NimbTheme.textSecondary
            }
        }
    }
}
