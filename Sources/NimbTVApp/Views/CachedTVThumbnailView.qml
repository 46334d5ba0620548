// A channel logo or programme thumbnail through the shared image cache: on a
// rounded plate, the picture fitted inside a margin on a light plate with a
// hairline border (fitLogo), or filling the tile (fillCover); without a
// picture, the fallback symbol in the accent colour on an accent plate. The
// picture item keeps the former picture until a new address's one arrives.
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

    readonly property bool hasImage: picture.hasImage
    // The picture at this address could not be had (the symbol shows).
    signal loadFailed(string address)
    readonly property bool showsLogoPlate: hasImage && fitMode !== "fillCover"

    Rectangle {
        objectName: "thumbnailPlate"
        anchors.fill: parent
        radius: thumb.cornerRadius
        color: thumb.showsLogoPlate ? Qt.rgba(1, 1, 1, 0.96)
                                    : Qt.rgba(thumb.accent.r, thumb.accent.g, thumb.accent.b, 0.18)
    }
    TVCachedThumbnailItem {
        id: picture
        objectName: "thumbnailPicture"
        anchors.fill: parent
        urlString: thumb.urlString
        fitMode: thumb.fitMode
        cornerRadius: thumb.cornerRadius
        onLoadFailed: address => thumb.loadFailed(address)
    }
    NimbSymbol {
        id: fallback
        objectName: "thumbnailFallback"
        visible: !thumb.hasImage
        anchors.centerIn: parent
        name: thumb.fallbackSymbol
        size: Math.min(thumb.width, thumb.height) * 0.44
        lineWidth: 2.4
        color: thumb.accent
    }
    // A symbol without a drawing here shows the television instead.
    NimbSymbol {
        visible: !thumb.hasImage && !fallback.known
        anchors.centerIn: parent
        name: "tv.fill"
        size: fallback.size
        lineWidth: 2.4
        color: thumb.accent
    }
    Rectangle {
        anchors.fill: parent
        radius: thumb.cornerRadius
        color: "transparent"
        border.width: 0.75
        border.color: thumb.showsLogoPlate ? Qt.rgba(0, 0, 0, 0.12) : "transparent"
    }
}
