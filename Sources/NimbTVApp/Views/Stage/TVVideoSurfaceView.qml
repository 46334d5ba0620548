// One player's picture: the GStreamer Qt 6 video item, the comfort filters as
// a colour shader on the picture's layer (off while every value is neutral),
// aspect fit or fill, and double clicks reported to the owner.
//
// The primary picture loads an item of its own (bound to its sink by
// TVVideoSurface through `videoObjectName`) once the type exists
// (TVVideoItemSupport.ready: GStreamer starts while the window already
// shows); it lives as long as the stage. A secondary slot's picture shows the
// slot's kept item from `slotSinks` instead, for as long as this view exists:
// views come and go with the layout, items must not (TVSlotVideoSinks).
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import NimbTV

Item {
    id: root
    property string videoObjectName: ""
    // A secondary slot's picture: the slot and the keeper of its item.
    property TVSlotVideoSinks slotSinks: null
    property int slotIndex: -1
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
    readonly property Item videoItem: slotIndex >= 0 ? keptItem : videoLoader.item as Item
    property Item keptItem: null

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
            // Never below a pixel (see onLoaded).
            width: Math.max(1, parent.width)
            height: Math.max(1, parent.height)
            // A secondary slot never makes an item of its own: without a
            // keeper no sink could draw into it anyway.
            active: root.slotIndex < 0 && TVVideoItemSupport.ready
            source: "TVGstVideoItem.qml"
            onLoaded: {
                item.objectName = root.videoObjectName
                item.aspectFill = Qt.binding(() => root.aspectFill)
                // A picture cannot be fitted into an empty rectangle (a host
                // that is not laid out yet): the item waits hidden meanwhile,
                // and keeps a size of at least a pixel, since it may still
                // draw while it is being hidden.
                item.visible = Qt.binding(() => picture.width >= 1 && picture.height >= 1)
            }
        }
    }
    // The kept item of a secondary slot; asked for again once it is made.
    function showKeptItem() {
        if (slotSinks !== null && slotIndex >= 0 && keptItem === null)
            keptItem = slotSinks.show(slotIndex, picture)
    }
    Connections {
        target: root.slotSinks
        enabled: root.keptItem === null
        function onItemMade(slotIndex: int) {
            if (slotIndex === root.slotIndex)
                root.showKeptItem()
        }
    }
    Binding {
        target: root.keptItem
        when: root.keptItem !== null
        property: "aspectFill"
        value: root.aspectFill
    }
    Component.onCompleted: showKeptItem()
    Component.onDestruction: {
        if (slotSinks !== null && slotIndex >= 0)
            slotSinks.hide(slotIndex, picture)
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: root.doubleClicked()
    }
}
