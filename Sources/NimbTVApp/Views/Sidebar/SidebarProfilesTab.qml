// The sidebar's packs tab: every TV profile with its channel count, a switch
// to it, its PIN lock and its deletion; a new empty profile by name; three
// ready-made mode packs; then the schedule and pack cards and the sync and
// subscriptions cards when the window has them. Locks are honoured by the
// view model: leaving, unlocking or deleting a locked profile asks its PIN
// first. The PIN field is masked.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: tab
    objectName: "sidebarProfilesContent"
    property TVSidebarViewBase sidebar
    readonly property MainNimbTVViewBase view: sidebar.view
    readonly property SidebarUIState ui: sidebar.ui
    readonly property color accent: sidebar.accent
    readonly property color orange: Qt.rgba(255 / 255, 169 / 255, 92 / 255, 1)
    function t(en, tr) { return sidebar.t(en, tr) }
    function hexColor(hex) { return hex !== "" ? (hex.startsWith("#") ? hex : "#" + hex) : tab.accent }

    spacing: 12

    component PlainIconButton: AbstractButton {
        id: iconButton
        property string symbol
        property color symbolColor: "white"
        property string help
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        padding: 3
        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        contentItem: Item {
            implicitWidth: 12
            implicitHeight: 12
            NimbSymbol { anchors.centerIn: parent; name: iconButton.symbol; size: 11; color: iconButton.symbolColor }
        }
    }

    NimbGlassCard {
        objectName: "sidebarProfilesCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            SidebarCardTitle {
                symbol: "person.2.fill"
                text: tab.t("TV Profiles (Channel Packs)", "TV Profilleri (Kanal Paketleri)")
                color: tab.accent
            }
            Repeater {
                model: tab.ui.profileRows
                Rectangle {
                    id: row
                    required property string profileID
                    required property string name
                    required property string iconName
                    required property string accentHex
                    required property string countText
                    required property bool isLocked
                    required property bool isActive
                    readonly property bool editsPIN: tab.ui.pinTargetProfileID === profileID // qmllint disable unqualified
                    objectName: "sidebarProfileRow"
                    width: parent.width
                    implicitHeight: rowColumn.implicitHeight + 16
                    radius: 9
                    color: isActive ? NimbTheme.withOpacity(tab.accent, 0.22) : Qt.rgba(1, 1, 1, 0.05) // qmllint disable unqualified
                    Column {
                        id: rowColumn
                        x: 8
                        y: 8
                        width: parent.width - 16
                        spacing: 6
                        RowLayout {
                            width: parent.width
                            spacing: 8
                            AbstractButton {
                                id: switchButton
                                objectName: "sidebarProfileSwitch"
                                Layout.fillWidth: true
                                focusPolicy: Qt.NoFocus
                                onClicked: tab.ui.switchToProfile(row.profileID) // qmllint disable unqualified
                                contentItem: RowLayout {
                                    spacing: 8
                                    NimbSymbol { name: row.iconName; size: 13; color: tab.hexColor(row.accentHex) } // qmllint disable unqualified
                                    Column {
                                        Layout.fillWidth: true
                                        spacing: 1
                                        Row {
                                            spacing: 4
                                            Text {
                                                objectName: "sidebarProfileName"
                                                text: row.name
                                                textFormat: Text.PlainText
                                                font.pixelSize: 12
                                                font.weight: Font.DemiBold
                                                color: "white"
                                                elide: Text.ElideRight
                                                width: Math.min(implicitWidth, switchButton.width - 60)
                                            }
                                            NimbSymbol {
                                                objectName: "sidebarProfileLockBadge"
                                                anchors.verticalCenter: parent.verticalCenter
                                                visible: row.isLocked
                                                name: "lock.fill"
                                                size: 9
                                                color: tab.orange // qmllint disable unqualified
                                            }
                                        }
                                        Text {
                                            objectName: "sidebarProfileCount"
                                            text: row.countText
                                            font.pixelSize: 10
                                            color: Qt.rgba(1, 1, 1, 0.55)
                                        }
                                    }
                                    NimbSymbol {
                                        objectName: "sidebarProfileActiveCheck"
                                        visible: row.isActive
                                        name: "checkmark.circle.fill"
                                        size: 13
                                        color: NimbTheme.success
                                    }
                                }
                            }
                            PlainIconButton {
                                objectName: "sidebarProfileLockButton"
                                symbol: row.isLocked ? "lock.open" : "lock"
                                symbolColor: row.isLocked ? tab.orange : Qt.rgba(1, 1, 1, 0.55) // qmllint disable unqualified
                                help: tab.t("Set / Remove 4-Digit Child Lock PIN", "4 Haneli Çocuk/Ebeveyn PIN Kilidi") // qmllint disable unqualified
                                onClicked: tab.ui.pressLockButton(row.profileID) // qmllint disable unqualified
                            }
                            PlainIconButton {
                                objectName: "sidebarProfileDelete"
                                visible: tab.ui.canDeleteProfiles // qmllint disable unqualified
                                symbol: "trash"
                                symbolColor: NimbTheme.withOpacity(NimbTheme.danger, 0.8)
                                onClicked: tab.ui.deleteProfile(row.profileID) // qmllint disable unqualified
                            }
                        }
                        RowLayout {
                            objectName: "sidebarPINLine"
                            visible: row.editsPIN
                            spacing: 6
                            NimbGlassTextField {
                                objectName: "sidebarPINField"
                                Layout.preferredWidth: 110
                                font.pixelSize: 11
                                verticalPadding: 3
                                echoMode: TextInput.Password
                                placeholderText: tab.t("4-digit PIN", "4 haneli PIN") // qmllint disable unqualified
                                text: row.editsPIN ? tab.ui.pinDraft : "" // qmllint disable unqualified
                                onTextEdited: tab.ui.pinDraft = text // qmllint disable unqualified
                                onAccepted: tab.ui.lockPINTarget() // qmllint disable unqualified
                            }
                            NimbPrimaryButton {
                                objectName: "sidebarPINLockButton"
                                text: tab.t("Lock", "Kilitle") // qmllint disable unqualified
                                enabled: tab.ui.canLockPIN // qmllint disable unqualified
                                opacity: enabled ? 1 : 0.45
                                font.pixelSize: 11
                                leftPadding: 10
                                rightPadding: 10
                                topPadding: 4
                                bottomPadding: 4
                                onClicked: tab.ui.lockPINTarget() // qmllint disable unqualified
                            }
                        }
                    }
                }
            }
            RowLayout {
                width: parent.width
                spacing: 6
                NimbGlassTextField {
                    objectName: "sidebarNewProfileField"
                    Layout.fillWidth: true
                    font.pixelSize: 12
                    verticalPadding: 4
                    placeholderText: tab.t("New profile name...", "Yeni profil adı...")
                    text: tab.ui.newProfileName
                    onTextEdited: tab.ui.newProfileName = text
                    onAccepted: tab.ui.createCustomProfile()
                }
                NimbPrimaryButton {
                    objectName: "sidebarCreateProfileButton"
                    text: tab.t("Create", "Oluştur")
                    enabled: tab.ui.newProfileName.trim() !== ""
                    opacity: enabled ? 1 : 0.45
                    font.pixelSize: 12
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    onClicked: tab.ui.createCustomProfile()
                }
            }
        }
    }

    NimbGlassCard {
        objectName: "sidebarModePackCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            Text {
                text: tab.t("Quick-Create Mode Packs (Opt-In)", "Tek Tık Hazır Mod Paketleri")
                font.pixelSize: 12
                font.bold: true
                color: Qt.rgba(1, 1, 1, 0.75)
            }
            Repeater {
                model: tab.ui.modePacks
                AbstractButton {
                    id: packButton
                    required property var modelData
                    required property int index
                    objectName: "sidebarModePack"
                    width: parent.width
                    text: modelData.title
                    focusPolicy: Qt.NoFocus
                    padding: 8
                    onClicked: tab.ui.createModePack(index) // qmllint disable unqualified
                    background: Rectangle { radius: 9; color: Qt.rgba(1, 1, 1, 0.05) }
                    contentItem: RowLayout {
                        spacing: 8
                        NimbSymbol { name: packButton.modelData.icon; size: 13; color: tab.hexColor(packButton.modelData.hex) } // qmllint disable unqualified
                        Text {
                            Layout.fillWidth: true
                            text: packButton.text
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: "white"
                            elide: Text.ElideRight
                        }
                        NimbSymbol { name: "plus.circle"; size: 12; color: Qt.rgba(1, 1, 1, 0.55) }
                    }
                }
            }
        }
    }

    // The schedule and pack cards, once the window has them.
    Loader {
        objectName: "sidebarScheduleAndBundleCards"
        active: tab.sidebar.scheduleAndBundleCardsComponent !== null
        visible: active
        width: parent.width
        sourceComponent: tab.sidebar.scheduleAndBundleCardsComponent
    }

    // The sync and subscriptions cards, once the window has them.
    Loader {
        objectName: "sidebarSyncCards"
        active: tab.sidebar.syncCardsComponent !== null
        visible: active
        width: parent.width
        sourceComponent: tab.sidebar.syncCardsComponent
    }
}
