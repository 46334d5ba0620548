// A suite application's emblem in a square of `size` points: the renderer's
// image at twice the size, scaled smoothly into the frame. Drawn at once (no
// loading state); an unknown `app` shows nothing.
import QtQuick

Item {
    id: root
    // The application's raw id ("nimbtv").
    property string app
    property real size: 24
    // The same pixels (Linux panels do not tint); kept apart in the cache.
    property bool asTemplate: false
    implicitWidth: size
    implicitHeight: size

    Image {
        objectName: "appEmblemImage"
        anchors.centerIn: parent
        width: root.size
        height: root.size
        source: root.app === "" || root.size <= 0 ? ""
              : "image://emblem/" + root.app + "/" + root.size + (root.asTemplate ? "/tpl" : "")
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        asynchronous: false
    }
}
