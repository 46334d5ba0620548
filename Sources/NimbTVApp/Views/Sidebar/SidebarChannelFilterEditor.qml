// A channel's smart filter under its row: duration, freshness, language,
// quality and SponsorBlock. Every change stores the whole filter at once (the
// changed value, the other four as the row shows them); the first three also
// reload the channel's programmes.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Rectangle {
    id: editor
    objectName: "sidebarFilterEditor"
    // The root view (null once the row has lost its tab, as a row being
    // dropped after its sidebar closed has), and the row's channel with its
    // filter as the row shows it.
    required property MainNimbTVViewBase view
    required property var channelID
    required property string filterDuration
    required property string filterFreshness
    required property string filterLanguage
    required property string filterQuality
    required property bool sponsorBlockEnabled
    function t(en, tr) { return view ? view.t(en, tr) : en }

    implicitHeight: controls.implicitHeight + 16
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.28)

    // Stores the filter with one value changed.
    function save(field, value, refreshImmediately) {
        const f = {
            duration: filterDuration, freshness: filterFreshness, language: filterLanguage,
            quality: filterQuality, sponsorBlock: sponsorBlockEnabled
        }
        f[field] = value
        view.library.updateChannelFilterRaw(channelID, f.duration, f.freshness, f.language, f.quality,
                                            f.sponsorBlock, refreshImmediately)
    }

    component PickerRow: RowLayout {
        id: pickerRow
        property string label
        property string field
        property bool refreshImmediately
        property string current
        // [{value, text}] in menu order.
        property var choices: []
        width: parent ? parent.width : 0
        Text {
            Layout.fillWidth: true
            text: pickerRow.label
            font.pixelSize: 11
            color: Qt.rgba(1, 1, 1, 0.65)
        }
        SidebarPicker {
            objectName: "sidebarFilterPicker_" + pickerRow.field
            Layout.preferredWidth: 120
            Layout.preferredHeight: 22
            font.pixelSize: 11
            model: pickerRow.choices
            textRole: "text"
            valueRole: "value"
            // A stored value with no choice (a short duration) shows no choice until one is picked.
            currentIndex: pickerRow.choices.findIndex(c => c.value === pickerRow.current)
            displayText: currentIndex >= 0 ? currentText : ""
            onActivated: (index) => editor.save(pickerRow.field, pickerRow.choices[index].value,
                                                pickerRow.refreshImmediately)
        }
    }

    Column {
        id: controls
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6
        PickerRow {
            label: editor.t("Duration", "Süre")
            field: "duration"
            refreshImmediately: true
            current: editor.filterDuration
            choices: [
                { value: "any", text: editor.t("Any", "Tümü") },
                { value: "medium", text: editor.t("4–20m", "Orta") },
                { value: "long", text: editor.t("20m+ Doc", "Uzun 20+dk") },
                { value: "liveOnly", text: editor.t("Live Only", "Sadece Canlı") }
            ]
        }
        PickerRow {
            label: editor.t("Freshness", "Tazelik")
            field: "freshness"
            refreshImmediately: true
            current: editor.filterFreshness
            choices: [
                { value: "any", text: editor.t("All Time", "Tümü") },
                { value: "thisWeek", text: editor.t("This Week", "Bu Hafta") },
                { value: "thisMonth", text: editor.t("This Month", "Bu Ay") }
            ]
        }
        PickerRow {
            label: editor.t("Language", "Dil")
            field: "language"
            refreshImmediately: true
            current: editor.filterLanguage
            choices: [
                { value: "auto", text: editor.t("Auto", "Otomatik") },
                { value: "turkish", text: "Türkçe" },
                { value: "english", text: "English" }
            ]
        }
        PickerRow {
            label: editor.t("Quality", "Kalite")
            field: "quality"
            refreshImmediately: false
            current: editor.filterQuality
            choices: [
                { value: "hd1080", text: "1080p" },
                { value: "hd720", text: "720p" },
                { value: "sd480", text: "480p" },
                { value: "audioOnly", text: "Radio" }
            ]
        }
        CheckBox {
            id: sponsorBox
            objectName: "sidebarFilterSponsorBlock"
            text: editor.t("SponsorBlock Auto-Skip", "SponsorBlock Otomatik Atla")
            font.pixelSize: 11
            padding: 0
            checked: editor.sponsorBlockEnabled
            onToggled: editor.save("sponsorBlock", checked, false)
            contentItem: Text {
                leftPadding: sponsorBox.indicator.width + 6
                text: sponsorBox.text
                font: sponsorBox.font
                color: "white"
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
