// The compact language button: a globe and the language code in a capsule,
// opening the language list; tooltip "Language" / "Dil". It always shows
// `language`, also while following the desktop.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

AbstractButton {
    id: root
    property string language: "en"
    readonly property alias model: pickerModel
    signal selected(string language)

    hoverEnabled: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    ToolTip.visible: hovered
    ToolTip.text: pickerModel.titleText
    ToolTip.delay: 500

    NimbLanguagePickerModel {
        id: pickerModel
        language: root.language
        onSelected: (code) => root.selected(code)
    }
    Component.onCompleted: pickerModel.syncFromDefaults()
    onVisibleChanged: if (visible) pickerModel.syncFromDefaults()

    background: Rectangle {
        radius: height / 2
        color: NimbTheme.surface2
        border.width: 1
        border.color: NimbTheme.borderSubtle
    }
    contentItem: Row {
        spacing: 4
        NimbSymbol { anchors.verticalCenter: parent.verticalCenter; name: "globe"; size: 11; lineWidth: 1.6; color: NimbTheme.textPrimary }
        Text {
            objectName: "languageCode"
            anchors.verticalCenter: parent.verticalCenter
            text: pickerModel.shortCode
            color: NimbTheme.textPrimary
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }
    onClicked: {
        pickerModel.syncFromDefaults()
        list.open()
    }
    NimbLanguageList { id: list; model: pickerModel; y: root.height + 2 }
}
