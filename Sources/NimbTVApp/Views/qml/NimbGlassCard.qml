// The kit's glass card: its content stacked in a column, padded on every
// side, on a rounded surface with a thin border. It takes its parent's width
// when placed in a column; its height follows the content.
import QtQuick
import NimbTV

Rectangle {
    id: card
    default property alias content: column.data
    property real padding: 12
    property alias spacing: column.spacing

    radius: 12
    color: NimbTheme.surface1
    border.width: 1
    border.color: NimbTheme.borderSubtle
    implicitHeight: column.implicitHeight + 2 * padding
    implicitWidth: column.implicitWidth + 2 * padding

    Column {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 8
    }
}
