// A glass card (padding 12, radius 14) whose header row opens and closes it;
// the content shows only while it is open. Pressing the header emits toggled.
import QtQuick
import QtQuick.Layouts
import NimbKit
import NimbAISettings

Rectangle {
    id: root
    property string title: ""
    property bool expanded: false
    default property alias content: body.data
    signal toggled()

    color: NimbTheme.surface1
    radius: 14
    border.width: 1
    border.color: NimbTheme.borderSubtle
    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: root.expanded ? 12 : 0
        NimbChevronToggle {
            objectName: "disclosureHeader"
            Layout.fillWidth: true
            expanded: root.expanded
            text: root.title
            fontSize: 12.5
            fontWeight: Font.DemiBold
            chevronSize: 11
            gap: 7
            textColor: root.expanded ? NimbTheme.textPrimary : NimbTheme.textSecondary
            onClicked: root.toggled()
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            visible: root.expanded
            spacing: 10
        }
    }
}
