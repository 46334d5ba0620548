// The title label that opens a sidebar card: a symbol and one line of text in
// the card's colour, semibold unless `bold`.
import QtQuick
import NimbKit

Row {
    id: title
    property string symbol
    property alias text: label.text
    property color color: "white"
    property bool bold: false
    spacing: 5
    NimbSymbol {
        anchors.verticalCenter: parent.verticalCenter
        name: title.symbol
        size: 12
        color: title.color
    }
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 13
        font.weight: title.bold ? Font.Bold : Font.DemiBold
        color: title.color
    }
}
