// A channel logo or programme thumbnail through the shared image cache, fitted
// inside (fitLogo) or filling (fillCover) a rounded frame; until an image has
// arrived, or without an address, the fallback symbol in the accent colour.
import QtQuick
import NimbKit
import NimbTV

Item {
    id: thumb
    property string urlString: ""
    property string fallbackSymbol: "tv.fill"
    property color accent: NimbTheme.accent
    property real cornerRadius: 7
    property string fitMode: "fitLogo" // or "fillCover"

    readonly property bool hasImage: image.status === Image.Ready

    Rectangle {
        anchors.fill: parent
        radius: thumb.cornerRadius
        color: Qt.rgba(1, 1, 1, 0.06)
        clip: true
        Image {
            id: image
            anchors.fill: parent
            anchors.margins: thumb.fitMode === "fitLogo" ? 2 : 0
            asynchronous: true
            cache: false
            fillMode: thumb.fitMode === "fitLogo" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            sourceSize: Qt.size(Math.ceil(thumb.width * 2), Math.ceil(thumb.height * 2))
            source: /^https?:\/\//i.test(thumb.urlString)
                    ? "image://thumbnail/" + encodeURIComponent(thumb.urlString) : ""
        }
        NimbSymbol {
            id: fallback
            visible: !thumb.hasImage
            anchors.centerIn: parent
            name: thumb.fallbackSymbol
            size: Math.min(thumb.width, thumb.height) * 0.55
            color: thumb.accent
        }
        // A symbol without a drawing here shows the television instead.
        NimbSymbol {
            visible: !thumb.hasImage && fallback.pathData === ""
            anchors.centerIn: parent
            name: "tv.fill"
            size: fallback.size
            color: thumb.accent
        }
    }
}
