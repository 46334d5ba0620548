// One player's picture: the GStreamer Qt 6 video item (bound to its sink by
// TVVideoSurface through `videoObjectName`), the comfort filters as a colour
// shader on the picture's layer (off while every value is neutral), aspect
// fit or fill, and double clicks reported to the owner. The item is loaded
// once its type exists (TVVideoItemSupport.ready): GStreamer starts while the
// window already shows.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate: valid QML that Qt 6.4's qmllint cannot follow.
import QtQuick
import NimbTV

Item {
    id: root
    property string videoObjectName: ""
    property bool aspectFill: false
    property real brightness: 0
    property real contrast: 1
    property real saturation: 1
    property real warmTint: 0
    signal doubleClicked()

    readonly property TVComfortFilterUIState filter: TVComfortFilterUIState {
        brightness: root.brightness
        contrast: root.contrast
        saturation: root.saturation
        warmTint: root.warmTint
    }
    readonly property Item videoItem: videoLoader.item as Item

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    Item {
        id: picture
        objectName: "comfortFilteredPicture"
        anchors.fill: parent
        layer.enabled: root.filter.active
        layer.effect: ShaderEffect {
            property real brightness: root.filter.shaderBrightness // qmllint disable unqualified
            property real contrast: root.filter.shaderContrast // qmllint disable unqualified
            property real saturation: root.filter.shaderSaturation // qmllint disable unqualified
            property vector3d gains: root.filter.warmthGains // qmllint disable unqualified
            fragmentShader: "qrc:/qt/qml/NimbTV/shaders/comfort.frag.qsb"
        }
        Loader {
            id: videoLoader
            anchors.fill: parent
            active: TVVideoItemSupport.ready
            source: "TVGstVideoItem.qml"
            onLoaded: {
                item.objectName = root.videoObjectName
                item.aspectFill = Qt.binding(() => root.aspectFill)
            }
        }
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: root.doubleClicked()
    }
}
