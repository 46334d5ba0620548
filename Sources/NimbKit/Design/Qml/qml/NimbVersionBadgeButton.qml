// The version capsule that opens the versions-and-logs sheet, optionally
// followed by the compact feedback button. The capsule takes no keyboard
// focus; its tooltip always names the build. Every opening builds a fresh
// sheet (filter "All", label "Copy").
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import NimbKit

Row {
    id: root
    property string appName: ""
    property string shortVersion: ""
    property string buildNumber: ""
    property string paletteName: "deepIndigo"
    property string language: ""
    property bool showBuild: false
    property bool showFeedbackButton: false
    property bool isPresented: false

    readonly property string helpText: NimbQmlText.t(
        "Version v" + shortVersion + " (" + buildNumber + ") — Click to view Release History & Logs",
        "Sürüm v" + shortVersion + " (" + buildNumber + ") — Sürüm Geçmişi ve Logları görmek için tıklayın", language)

    spacing: 5

    NimbVersionBadge {
        id: badge
        objectName: "versionBadge"
        anchors.verticalCenter: parent.verticalCenter
        shortVersion: root.shortVersion
        buildNumber: root.buildNumber
        showBuild: root.showBuild
        Accessible.role: Accessible.Button
        Accessible.name: root.helpText
        Accessible.onPressAction: root.isPresented = true
        HoverHandler { id: badgeHover }
        TapHandler { onTapped: root.isPresented = true }
        ToolTip.visible: badgeHover.hovered
        ToolTip.text: root.helpText
        ToolTip.delay: 500
    }
    NimbFeedbackButton {
        objectName: "versionBadgeFeedback"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.showFeedbackButton
        appName: root.appName
        shortVersion: root.shortVersion
        buildNumber: root.buildNumber
        kind: "feature"
        language: root.language
        buttonStyle: "compactIcon"
    }

    Popup {
        id: sheet
        objectName: "versionBadgeSheet"
        parent: T.Overlay.overlay
        modal: true
        padding: 0
        visible: root.isPresented
        closePolicy: Popup.CloseOnEscape
        anchors.centerIn: parent
        width: Math.max(720, parent ? Math.min(parent.width - 40, 900) : 720)
        height: Math.max(560, parent ? Math.min(parent.height - 40, 760) : 560)
        onClosed: root.isPresented = false
        background: Rectangle { color: "black"; radius: 12; clip: true }
        contentItem: Loader {
            active: sheet.visible
            sourceComponent: NimbVersionAndLogsView {
                appName: root.appName // qmllint disable unqualified
                language: root.language // qmllint disable unqualified
                paletteName: root.paletteName // qmllint disable unqualified
                shortVersion: root.shortVersion // qmllint disable unqualified
                buildNumber: root.buildNumber // qmllint disable unqualified
                showsChrome: true
                onCloseRequested: root.isPresented = false // qmllint disable unqualified
            }
        }
    }
}
