// The feedback button: opens the web feedback form for the application,
// version, kind and language it is given. "compactIcon" is an icon chip that
// takes no keyboard focus; "labeledPill" is a glass button with the title.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

Item {
    id: root
    property string appName: ""
    property string shortVersion: ""
    property string buildNumber: ""
    property string kind: "feature"
    property string language: ""
    // "compactIcon" or "labeledPill".
    property string buttonStyle: "compactIcon"
    // Empty: the feedback service's default address.
    property string baseURL: ""

    readonly property string helpText: NimbQmlText.t("Listening to you — Report a bug or share an idea",
                                                     "Sizi dinliyoruz — Hata bildir veya fikir paylaş", language)
    readonly property string title: NimbQmlText.t("Send Feedback & Ideas", "Geri Bildirim & Fikir Gönder", language)

    function openForm() {
        NimbFeedbackLauncher.open(appName, shortVersion, buildNumber, kind, language, baseURL)
    }

    implicitWidth: buttonStyle === "labeledPill" ? pill.implicitWidth : chip.implicitWidth
    implicitHeight: buttonStyle === "labeledPill" ? pill.implicitHeight : chip.implicitHeight

    Rectangle {
        id: chip
        objectName: "feedbackChip"
        visible: root.buttonStyle !== "labeledPill"
        implicitWidth: chipSymbol.width + 13
        implicitHeight: chipSymbol.height + 6
        radius: height / 2
        color: NimbTheme.surface2
        border.width: 1
        border.color: NimbTheme.borderSubtle
        Accessible.role: Accessible.Button
        Accessible.name: root.helpText
        Accessible.onPressAction: root.openForm()

        NimbSymbol {
            id: chipSymbol
            anchors.centerIn: parent
            name: "bubble.left.and.exclamationmark.bubble.right"
            size: 12
            lineWidth: 1.6
            color: NimbTheme.textSecondary
        }
        HoverHandler { id: chipHover }
        TapHandler { onTapped: root.openForm() }
        ToolTip.visible: chipHover.hovered
        ToolTip.text: root.helpText
        ToolTip.delay: 500
    }
    NimbGlassButton {
        id: pill
        objectName: "feedbackPill"
        visible: root.buttonStyle === "labeledPill"
        text: root.title
        symbol: "bubble.left.and.exclamationmark.bubble.right"
        fontSize: 11
        help: root.helpText
        onClicked: root.openForm()
    }
}
