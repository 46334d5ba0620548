// A frosted card: its content padded by `padding` on a rounded rectangle of
// surface1 with a one-point inner border in borderSubtle. The content's
// implicit size sets the card's.
import QtQuick
import NimbKit

Rectangle {
    id: root
    property real padding: 16
    property real cornerRadius: 14
    default property alias content: holder.data

    color: NimbTheme.surface1
    radius: cornerRadius
    border.width: 1
    border.color: NimbTheme.borderSubtle
    implicitWidth: holder.implicitWidth + 2 * padding
    implicitHeight: holder.implicitHeight + 2 * padding

    Item {
        id: holder
        x: root.padding
        y: root.padding
        width: Math.max(0, root.width - 2 * root.padding)
        height: Math.max(0, root.height - 2 * root.padding)
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
