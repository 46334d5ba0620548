// A full-size overlay above a dim layer of black; one click on the dim layer
// asks to close it (the owner writes its view-model flag back).
import QtQuick

Item {
    id: root
    property real dimOpacity: 0.5
    property Component content: null
    property real topPadding: 0
    property real sidePadding: 0
    property real trailingPadding: sidePadding
    property real bottomPadding: 0
    // Whether the content lives on once built (see below); an overlay whose
    // content starts afresh at each opening sets false.
    property bool keepsContent: true
    signal dismissRequested()

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: root.dimOpacity
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.dismissRequested()
    }
    // The content is built the first time the overlay shows and kept from
    // then on: a hidden overlay costs the window's start nothing. Without
    // keepsContent it is made each time the overlay shows and dropped once
    // it is hidden.
    property bool contentBuilt: false
    onVisibleChanged: if (visible) contentBuilt = true
    Loader {
        active: root.visible || (root.keepsContent && root.contentBuilt)
        anchors.fill: parent
        anchors.topMargin: root.topPadding
        anchors.leftMargin: root.sidePadding
        anchors.rightMargin: root.trailingPadding
        anchors.bottomMargin: root.bottomPadding
        sourceComponent: root.content
    }
}
