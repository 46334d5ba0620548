// The brand mark: the emblem of a named suite application ("app" with `app`),
// of the running one ("currentApp", the suite's vector mark when this is no
// suite application), or the suite's vector mark ("quenvarSuite").
import QtQuick
import NimbKit

Item {
    id: root
    property real size: 22
    property string style: "currentApp"
    // With style "app": the application's raw id.
    property string app
    implicitWidth: size
    implicitHeight: size

    readonly property string shownApp: style === "app" ? app
                                     : style === "currentApp" ? NimbEmblems.currentApp() : ""
    readonly property bool showsSuiteMark: style === "quenvarSuite" || (style === "currentApp" && shownApp === "")

    NimbAppEmblem {
        objectName: "brandMarkEmblem"
        anchors.fill: parent
        visible: !root.showsSuiteMark
        app: root.showsSuiteMark ? "" : root.shownApp
        size: root.size
    }
    Image {
        objectName: "brandMarkSuite"
        anchors.fill: parent
        visible: root.showsSuiteMark
        source: root.showsSuiteMark && root.size > 0 ? "image://emblem/suite/" + root.size : ""
        smooth: true
        mipmap: true
    }
}
