// Sets or removes the current application's daily and monthly spending caps
// through the credits store: a header that opens the panel (filled from the
// current caps), two cap fields, the validation or success message, Save and,
// while a cap applies, Clear. Failures of the store show in its lastError,
// which the parent view shows.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

ColumnLayout {
    id: root
    property NimbCreditsAccountStore store
    property string language: ""
    readonly property alias editor: editor

    spacing: 8

    NimbBudgetEditorUIState {
        id: editor
        store: root.store
        language: root.language
    }

    NimbChevronToggle {
        objectName: "budgetEditorToggle"
        Layout.fillWidth: true
        expanded: editor.isExpanded
        text: NimbQmlText.t("App Spending Caps", "Uygulama Harcama Limitleri", root.language)
        textColor: NimbTheme.textPrimary
        fontSize: 11.5
        fontWeight: Font.DemiBold
        trailingText: editor.isExpanded ? NimbQmlText.t("Hide", "Gizle", root.language)
                                        : NimbQmlText.t("Edit", "Düzenle", root.language)
        onClicked: editor.toggle()
    }

    Rectangle {
        objectName: "budgetEditorPanel"
        Layout.fillWidth: true
        visible: editor.isExpanded
        implicitHeight: panel.implicitHeight + 20
        radius: 10
        color: NimbTheme.surface1
        border.width: 1
        border.color: NimbTheme.borderSubtle

        ColumnLayout {
            id: panel
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 3
                    Text {
                        text: NimbQmlText.t("Daily Cap (cr)", "Günlük Limit (kr)", root.language)
                        color: NimbTheme.textSecondary
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                    NimbGlassTextField {
                        objectName: "dailyCapField"
                        Layout.fillWidth: true
                        cornerRadius: 8
                        horizontalPadding: 8
                        verticalPadding: 5
                        placeholderText: NimbQmlText.t("Unlimited", "Limitsiz", root.language)
                        text: editor.dailyLimitText
                        onTextEdited: editor.dailyLimitText = text
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 3
                    Text {
                        text: NimbQmlText.t("Monthly Cap (cr)", "Aylık Limit (kr)", root.language)
                        color: NimbTheme.textSecondary
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                    NimbGlassTextField {
                        objectName: "monthlyCapField"
                        Layout.fillWidth: true
                        cornerRadius: 8
                        horizontalPadding: 8
                        verticalPadding: 5
                        placeholderText: NimbQmlText.t("Unlimited", "Limitsiz", root.language)
                        text: editor.monthlyLimitText
                        onTextEdited: editor.monthlyLimitText = text
                    }
                }
            }

            Text {
                objectName: "budgetEditorMessage"
                Layout.fillWidth: true
                visible: text !== ""
                text: editor.validationError !== "" ? editor.validationError : editor.savedNotice
                color: editor.validationError !== "" ? NimbTheme.danger : NimbTheme.success
                wrapMode: Text.Wrap
                font.pixelSize: 11
            }

            RowLayout {
                spacing: 8
                NimbPrimaryButton {
                    objectName: "saveCapsButton"
                    text: NimbQmlText.t("Save Caps", "Limitleri Kaydet", root.language)
                    enabled: !(root.store && root.store.isSavingBudget)
                    opacity: enabled ? 1 : 0.45
                    onClicked: editor.saveCaps()
                }
                NimbMiniSpinner {
                    objectName: "saveCapsSpinner"
                    visible: root.store ? root.store.isSavingBudget : false
                }
                NimbGlassButton {
                    objectName: "clearCapsButton"
                    visible: editor.showsClear
                    text: NimbQmlText.t("Clear", "Kaldır", root.language)
                    enabled: !(root.store && root.store.isSavingBudget)
                    onClicked: editor.clearCaps()
                }
            }
        }
    }
}
