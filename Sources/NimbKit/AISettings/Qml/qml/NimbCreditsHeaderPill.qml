// The credits wallet at a glance for an application's header: a status dot,
// the balance (or "Credits") and a warning symbol when the account needs
// attention, with a tooltip; clicking opens the wallet popover below it.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
import NimbAISettings

AbstractButton {
    id: root
    property NimbCreditsAccountStore store
    property color accentColor: NimbTheme.accent
    // A language code; empty follows the application's language.
    property string language: ""
    readonly property alias uiState: pill
    readonly property alias popup: walletPopup

    hoverEnabled: true
    leftPadding: 9
    rightPadding: 9
    topPadding: 4.5
    bottomPadding: 4.5

    NimbCreditsHeaderPillUIState {
        id: pill
        store: root.store
        languageOverride: root.language
    }
    Component.onCompleted: pill.appeared()

    ToolTip.visible: hovered && !walletPopup.visible
    ToolTip.text: pill.tooltipText
    ToolTip.delay: 400

    background: Rectangle {
        radius: height / 2
        color: NimbTheme.surface2
        border.width: 1
        border.color: {
            const tint = NimbAISettingsStyle.tone(pill.borderTone, root.accentColor)
            return Qt.rgba(tint.r, tint.g, tint.b, tint.a * pill.borderOpacity)
        }
    }
    contentItem: Row {
        spacing: 5
        Rectangle {
            objectName: "pillDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: NimbAISettingsStyle.tone(pill.statusTone, root.accentColor)
        }
        Text {
            objectName: "pillLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.pillLabel
            color: NimbTheme.textPrimary
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        NimbSymbol {
            objectName: "pillWarning"
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.showsWarningSymbol
            name: "exclamationmark.triangle.fill"
            size: 10
            color: NimbAISettingsStyle.tone(pill.symbolTone, root.accentColor)
        }
    }

    onClicked: pill.togglePopover()

    Popup {
        id: walletPopup
        objectName: "walletPopup"
        y: root.height + 6
        x: 0
        padding: 0
        visible: pill.isPopoverPresented
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: pill.isPopoverPresented = false
        background: Rectangle { color: "transparent" }
        contentItem: Loader {
            active: walletPopup.visible
            sourceComponent: NimbCreditsWalletPopover {
                objectName: "pillWalletPopover"
                store: root.store // qmllint disable unqualified
                accentColor: root.accentColor // qmllint disable unqualified
                language: root.language !== "" ? root.language : pill.language // qmllint disable unqualified
                width: implicitWidth
            }
        }
    }
}
