// The pop-up language picker: shows the chosen entry (the follow-system entry
// while following the desktop) and opens the language list. Without a title
// it is 190 to 260 points wide. `selected` hands the owner the language to
// show now.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit

RowLayout {
    id: root
    property string language: "en"
    // Empty: "Language" / "Dil" in `language`.
    property string title: ""
    property bool showTitle: true
    readonly property alias model: pickerModel
    signal selected(string language)

    spacing: 8
    NimbLanguagePickerModel {
        id: pickerModel
        language: root.language
        onSelected: (code) => root.selected(code)
    }
    Component.onCompleted: pickerModel.syncFromDefaults()
    onVisibleChanged: if (visible) pickerModel.syncFromDefaults()

    Text {
        visible: root.showTitle
        text: root.title !== "" ? root.title : pickerModel.titleText
        color: NimbTheme.textPrimary
        font.pixelSize: 13
    }
    AbstractButton {
        id: button
        objectName: "languagePickerButton"
        Layout.minimumWidth: root.showTitle ? -1 : 190
        Layout.maximumWidth: root.showTitle ? Infinity : 260
        Layout.fillWidth: !root.showTitle
        implicitHeight: 26
        implicitWidth: Math.max(190, chosenText.implicitWidth + 40)
        background: Rectangle {
            radius: 6
            color: NimbTheme.surface2
            border.width: 1
            border.color: NimbTheme.borderSubtle
        }
        contentItem: Item {
            Text {
                id: chosenText
                objectName: "languagePickerText"
                anchors.verticalCenter: parent.verticalCenter
                x: 10
                width: parent.width - 34
                text: pickerModel.chosenTitle
                color: NimbTheme.textPrimary
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            NimbSymbol {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 8
                name: "chevron.down"
                size: 11
                color: NimbTheme.textSecondary
            }
        }
        onClicked: list.open()
        NimbLanguageList { id: list; model: pickerModel; y: button.height + 2 }
    }
}
