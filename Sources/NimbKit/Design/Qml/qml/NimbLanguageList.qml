// The language picker's pop-up list: the follow-system entry, a divider and
// the 37 languages, a check mark beside the current choice. Shared by the
// picker and the menu button.
//
// The list is as tall as its rows, at most 420 points and never more than the
// window leaves; it stays inside the window and scrolls to every entry. While
// it is open it has the keyboard: Up and Down move the highlight (over the
// divider), Return, Enter or Space choose, Escape closes.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

Popup {
    id: popup
    required property NimbLanguagePickerModel model
    readonly property int rowHeight: 24
    readonly property int dividerHeight: 9
    // Every row laid out: the one divider and the entries.
    readonly property real rowsHeight: Math.max(0, list.count - 1) * rowHeight + dividerHeight
    readonly property real windowHeight: parent && parent.Window.window ? parent.Window.height : 420
    padding: 4
    margins: 8
    focus: true
    width: 280
    height: Math.min(420, rowsHeight + topPadding + bottomPadding, windowHeight - topMargin - bottomMargin)
    background: Rectangle {
        radius: 8
        color: Qt.rgba(0.08, 0.09, 0.14, 0.97)
        border.width: 1
        border.color: NimbTheme.borderSubtle
    }
    onOpened: {
        list.currentIndex = popup.model.chosenRow
        list.positionViewAtIndex(popup.model.chosenRow, ListView.Center)
        list.forceActiveFocus()
    }

    contentItem: ListView {
        id: list
        objectName: "languageList"
        clip: true
        focus: true
        model: popup.model
        boundsBehavior: Flickable.StopAtBounds
        highlightFollowsCurrentItem: false
        ScrollBar.vertical: ScrollBar { }

        function step(delta) {
            currentIndex = popup.model.steppedRow(currentIndex, delta)
            positionViewAtIndex(currentIndex, ListView.Contain)
        }
        function chooseCurrent() {
            popup.model.choose(currentIndex)
            popup.close()
        }
        Keys.onUpPressed: step(-1)
        Keys.onDownPressed: step(1)
        Keys.onReturnPressed: chooseCurrent()
        Keys.onEnterPressed: chooseCurrent()
        Keys.onSpacePressed: chooseCurrent()
        // Every other key stays here too: nothing reaches the window behind.
        Keys.onPressed: (event) => event.accepted = event.key !== Qt.Key_Escape

        delegate: Item {
            id: row
            required property int index
            required property string title
            required property bool isDivider
            required property bool isChecked
            width: ListView.view.width
            height: isDivider ? popup.dividerHeight : popup.rowHeight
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
                color: hover.hovered || row.ListView.isCurrentItem ? NimbTheme.surface3 : "transparent"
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
