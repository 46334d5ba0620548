// The language picker's pop-up list: the follow-system entry, a divider and
// the 37 languages, a check mark beside the current choice. Shared by the
// picker and the menu button.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

Popup {
    id: popup
    required property NimbLanguagePickerModel model
    padding: 4
    width: 280
    height: Math.min(420, list.contentHeight + 8)
    background: Rectangle {
        radius: 8
        color: Qt.rgba(0.08, 0.09, 0.14, 0.97)
        border.width: 1
        border.color: NimbTheme.borderSubtle
    }
    onOpened: list.positionViewAtIndex(popup.model.chosenRow, ListView.Center)

    contentItem: ListView {
        id: list
        objectName: "languageList"
        clip: true
        model: popup.model
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }
        delegate: Item {
            id: row
            required property int index
            required property string title
            required property bool isDivider
            required property bool isChecked
            width: ListView.view.width
            height: isDivider ? 9 : 24
            Rectangle {
                visible: row.isDivider
                anchors.verticalCenter: parent.verticalCenter
                x: 6
                width: parent.width - 12
                height: 1
                color: NimbTheme.borderSubtle
            }
            Rectangle {
                visible: !row.isDivider
                anchors.fill: parent
                radius: 5
                color: hover.hovered ? NimbTheme.surface3 : "transparent"
                NimbSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    x: popup.mirrored ? parent.width - 20 : 6
                    visible: row.isChecked
                    name: "checkmark"
                    size: 12
                    color: NimbTheme.textPrimary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: popup.mirrored ? 6 : 24
                    width: parent.width - 30
                    horizontalAlignment: popup.mirrored ? Text.AlignRight : Text.AlignLeft
                    text: row.title
                    color: NimbTheme.textPrimary
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
                HoverHandler { id: hover }
                TapHandler {
                    onTapped: {
                        popup.model.choose(row.index)
                        popup.close()
                    }
                }
            }
        }
    }
}
