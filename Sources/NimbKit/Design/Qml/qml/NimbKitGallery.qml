// Every glass component of the kit on one page, for looking at them side by
// side: ground, card, glass and primary buttons, text field, flow layout,
// brand marks, toasts, version badge and feedback buttons.
import QtQuick
import QtQuick.Layouts
import NimbKit

Item {
    id: root
    property string paletteName: "deepIndigo"
    property string language: "en"
    implicitWidth: 760
    implicitHeight: 520

    NimbGroundBackground { anchors.fill: parent; paletteName: root.paletteName }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        RowLayout {
            spacing: 12
            NimbBrandMark { objectName: "galleryMarkSuite"; size: 40; style: "quenvarSuite" }
            NimbBrandMark { objectName: "galleryMarkApp"; size: 40; style: "app"; app: "nimbtv" }
            NimbBrandMark { objectName: "galleryMarkCurrent"; size: 40; style: "currentApp" }
            Text { text: "NimbKit"; color: NimbTheme.textPrimary; font.pixelSize: 20; font.bold: true }
            Item { Layout.fillWidth: true }
            NimbLanguagePicker { objectName: "galleryLanguagePicker"; language: root.language; showTitle: false }
            NimbLanguageMenuButton { objectName: "galleryLanguageButton"; language: root.language }
            NimbVersionBadge { shortVersion: "2.4.0"; buildNumber: "240"; showBuild: true }
            NimbFeedbackButton { shortVersion: "2.4.0"; buildNumber: "240"; language: root.language; buttonStyle: "compactIcon" }
        }

        NimbGlassCard {
            objectName: "galleryCard"
            Layout.fillWidth: true
            padding: 16
            cornerRadius: 14
            ColumnLayout {
                width: parent.width
                spacing: 10
                Text {
                    text: NimbQmlText.t("Glass card", "Cam kart", root.language)
                    color: NimbTheme.textPrimary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                RowLayout {
                    spacing: 8
                    NimbGlassButton { objectName: "galleryGlassButton"; text: NimbQmlText.t("Glass", "Cam", root.language) }
                    NimbGlassButton { objectName: "galleryGlassButtonActive"; text: NimbQmlText.t("Active", "Etkin", root.language); isActive: true }
                    NimbGlassButton { symbol: "arrow.clockwise"; help: "Refresh" }
                    NimbPrimaryButton { objectName: "galleryPrimaryButton"; text: NimbQmlText.t("Continue", "Devam", root.language) }
                    NimbFeedbackButton { language: root.language; buttonStyle: "labeledPill"; shortVersion: "2.4.0"; buildNumber: "240" }
                }
                NimbGlassTextField {
                    Layout.preferredWidth: 280
                    placeholderText: NimbQmlText.t("Search channels", "Kanal ara", root.language)
                }
            }
        }

        NimbGlassCard {
            Layout.fillWidth: true
            padding: 12
            cornerRadius: 12
            NimbFlowLayout {
                objectName: "galleryFlow"
                width: parent.width
                spacing: 6
                lineSpacing: 6
                Repeater {
                    model: ["News", "Sports", "Music", "Documentary", "Kids", "Movies", "Radio", "Weather",
                            "Science", "Travel", "Comedy", "Business", "Culture", "Religion", "Shopping"]
                    NimbGlassButton { required property string modelData; text: modelData; fontSize: 11 }
                }
            }
        }

        RowLayout {
            spacing: 12
            NimbToastBanner { objectName: "galleryToastOk"; message: NimbQmlText.t("Channel saved", "Kanal kaydedildi", root.language) }
            NimbToastBanner { objectName: "galleryToastError"; message: NimbQmlText.t("Stream unavailable", "Yayın kullanılamıyor", root.language); isError: true }
        }
        Item { Layout.fillHeight: true }
    }
}
