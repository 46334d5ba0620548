// The sidebar's settings tab: the performance card and the auto-zap card when
// the window has them, then audio comfort and radio mode, the TV feel with the
// sleep timer, YouTube subtitles with a second language line, picture comfort
// with the window opacity, and last the updates card when the window has it. Every control reads the view model's settings and writes through
// SidebarComfortUIState, which applies and saves the change.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
// Lines marked "qmllint disable type" call Qt.callLater, which the qmllint of
// Qt 6.4 takes for a property.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: tab
    objectName: "sidebarComfortContent"
    property TVSidebarViewBase sidebar
    readonly property MainNimbTVViewBase view: sidebar.view
    readonly property var settings: view.settings
    readonly property SidebarComfortUIState comfort: SidebarComfortUIState { viewModel: tab.view.viewModel }
    readonly property color amber: Qt.rgba(255 / 255, 169 / 255, 92 / 255, 1)
    function t(en, tr) { return sidebar.t(en, tr) }

    spacing: 12

    component SettingsCard: NimbGlassCard {
        default property alias items: cardColumn.data
        width: tab.width // qmllint disable unqualified
        padding: 12
        cornerRadius: 12
        Column {
            id: cardColumn
            width: parent.width
            spacing: 8
        }
    }

    // A switch with its text; with `callsOperation` the switch shows the value
    // and asks for the operation (operationRequested), else it writes `key`.
    component SettingSwitch: Switch {
        id: settingSwitch
        property string key
        property bool callsOperation: false
        signal operationRequested()
        objectName: "sidebarSettingSwitch_" + key
        width: parent ? parent.width : implicitWidth
        padding: 0
        font.pixelSize: 12
        checked: tab.settings[key] === true // qmllint disable unqualified
        onToggled: {
            if (callsOperation) {
                checked = Qt.binding(() => tab.settings[key] === true)
                operationRequested()
            } else {
                tab.comfort.setSetting(key, checked)
            }
        }
        indicator: Rectangle {
            x: settingSwitch.width - width
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 30
            implicitHeight: 17
            radius: height / 2
            color: settingSwitch.checked ? tab.sidebar.accent : Qt.rgba(1, 1, 1, 0.16) // qmllint disable unqualified
            Rectangle {
                x: settingSwitch.checked ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                radius: 6.5
                color: "white"
            }
        }
        contentItem: Text {
            rightPadding: settingSwitch.indicator.width + 8
            text: settingSwitch.text
            font: settingSwitch.font
            color: "white"
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignVCenter
        }
    }

    // A slider over one settings field; each step writes it.
    component SettingSlider: Slider {
        id: settingSlider
        property string key
        width: parent ? parent.width : implicitWidth
        implicitHeight: 20
        padding: 0
        value: Number(tab.settings[key] || 0) // qmllint disable unqualified
        onMoved: tab.comfort.setSetting(key, value) // qmllint disable unqualified
    }

    // "Off" and the tracks; choosing passes the option's place on.
    component SubtitlePicker: RowLayout {
        id: picker
        property string label
        property int current
        signal chosen(int option)
        width: parent ? parent.width : implicitWidth
        CaptionText { Layout.fillWidth: true; text: picker.label; color: "white" }
        SidebarPicker {
            objectName: "sidebarSubtitleCombo"
            Layout.preferredWidth: 170
            Layout.preferredHeight: 22
            font.pixelSize: 11
            model: tab.comfort.subtitleOptions // qmllint disable unqualified
            currentIndex: picker.current
            onActivated: (index) => picker.chosen(index)
        }
    }

    component CaptionText: Text {
        font.pixelSize: 10
        color: Qt.rgba(1, 1, 1, 0.72)
    }

    // The performance card, first of the tab, once the window has it.
    Loader {
        objectName: "sidebarPerformanceCard"
        active: tab.sidebar.performanceCardComponent !== null
        visible: active
        width: parent.width
        sourceComponent: tab.sidebar.performanceCardComponent
    }

    // Recording quality, then the live rewind buffer without its playback
    // controls (those are on the recordings tab).
    RecordingQualityCardView {
        objectName: "sidebarRecordingQualityCard"
        width: parent.width
        viewModel: tab.sidebar.view.viewModel
    }
    LiveRewindSettingsCardView {
        objectName: "sidebarLiveRewindCard"
        width: parent.width
        viewModel: tab.sidebar.view.viewModel
        showPlaybackControls: false
    }

    // The auto-zap card, once the window has it.
    Loader {
        objectName: "sidebarAutoZapCard"
        active: tab.sidebar.autoZapCardComponent !== null
        visible: active
        width: parent.width
        sourceComponent: tab.sidebar.autoZapCardComponent
    }

    SettingsCard {
        objectName: "sidebarAudioCard"
        SidebarCardTitle {
            symbol: "waveform"
            text: tab.t("Audio Comfort & Radio", "Ses Konforu & Radyo")
            color: tab.sidebar.cyan
        }
        SettingSwitch {
            key: "loudnessNormalizer"
            text: tab.t("Auto Loudness Normalizer", "Kanallar Arası Otomatik Ses Dengele")
        }
        SettingSwitch {
            key: "nightMode"
            text: tab.t("Late-Night Mode (Soft Peaks)", "Gece Modu (Ani Patlamaları Yumuşat)")
        }
        SettingSwitch {
            objectName: "sidebarRadioModeSwitch"
            key: "radioModeGlobal"
            callsOperation: true
            onOperationRequested: tab.view.services.toggleRadioMode()
            text: tab.t("Radio Mode (Audio-Only / Low GPU)", "Radyo Modu (Sadece Ses / Düşük GPU)")
        }
        Column {
            width: parent.width
            spacing: 3
            RowLayout {
                width: parent.width
                CaptionText { text: tab.t("Volume Boost", "Ses Yükseltici"); color: "white" }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "sidebarBoostText"
                    text: tab.comfort.boostText
                    font.pixelSize: 10
                    font.family: "monospace"
                    color: tab.sidebar.cyan
                }
            }
            SettingSlider {
                objectName: "sidebarBoostSlider"
                key: "volumeBoost"
                from: 1.0
                to: 3.0
                stepSize: 0.1
                snapMode: Slider.SnapAlways
            }
        }
    }

    SettingsCard {
        objectName: "sidebarSleepCard"
        SidebarCardTitle {
            symbol: "moon.zzz.fill"
            text: tab.t("TV Feel & Sleep Timer", "TV Hissi & Uyku Zamanlayıcı")
            color: tab.amber
        }
        SettingSwitch {
            key: "liveLikeSyncEnabled"
            text: tab.t("Live-Like Mid-Broadcast Sync", "Canlı Yayın Gibi Ortadan Yakala")
        }
        SettingSwitch {
            key: "sponsorBlockEnabled"
            text: tab.t("SponsorBlock Auto-Skip", "SponsorBlock Otomatik Atla")
        }
        RowLayout {
            width: parent.width
            spacing: 5
            Repeater {
                model: tab.comfort.sleepPills
                AbstractButton {
                    id: pill
                    required property var modelData
                    objectName: "sidebarSleepPill"
                    readonly property bool selected: modelData.isSelected
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: modelData.label
                    focusPolicy: Qt.NoFocus
                    topPadding: 5
                    bottomPadding: 5
                    onClicked: tab.comfort.setSleepTimer(modelData.preset) // qmllint disable unqualified
                    background: Rectangle {
                        radius: 7
                        color: pill.selected ? NimbTheme.withOpacity(tab.amber, 0.45) : Qt.rgba(1, 1, 1, 0.06) // qmllint disable unqualified
                    }
                    contentItem: Text {
                        text: pill.text
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 10
                        font.weight: pill.selected ? Font.Bold : Font.Medium
                        color: pill.selected ? "white" : Qt.rgba(1, 1, 1, 0.7)
                    }
                }
            }
        }
    }

    SettingsCard {
        objectName: "sidebarSubtitlesCard"
        SidebarCardTitle {
            symbol: "captions.bubble.fill"
            text: tab.t("YouTube Dual Subtitles", "YouTube Çift Altyazı")
            color: tab.sidebar.accent
        }
        SettingSwitch {
            objectName: "sidebarSubtitlesSwitch"
            key: "subtitlesEnabled"
            callsOperation: true
            onOperationRequested: tab.view.services.toggleSubtitles()
            text: tab.t("Show Subtitles (S)", "Altyazıları Göster (S)")
        }
        SettingSwitch {
            objectName: "sidebarDualSubtitlesSwitch"
            key: "dualSubtitlesEnabled"
            text: tab.t("Dual Subtitles (TR + EN)", "Çift Altyazı (TR + EN)")
        }
        // The primary picker, then the secondary one in dual mode; none without tracks.
        SubtitlePicker {
            objectName: "sidebarSubtitlePicker_primary"
            visible: tab.comfort.showsPrimaryPicker
            label: tab.t("Primary", "Birincil")
            current: tab.comfort.primarySubtitleIndex
            onChosen: (option) => tab.comfort.choosePrimarySubtitle(option)
        }
        SubtitlePicker {
            objectName: "sidebarSubtitlePicker_secondary"
            visible: tab.comfort.showsSecondaryPicker
            label: tab.t("Secondary", "İkincil")
            current: tab.comfort.secondarySubtitleIndex
            onChosen: (option) => tab.comfort.chooseSecondarySubtitle(option)
        }
        RowLayout {
            width: parent.width
            CaptionText { text: tab.t("Font Size", "Yazı Boyutu"); color: "white" }
            SettingSlider {
                objectName: "sidebarSubtitleFontSlider"
                Layout.fillWidth: true
                key: "subtitleFontSize"
                from: 14
                to: 34
                stepSize: 1
                snapMode: Slider.SnapAlways
            }
        }
    }

    SettingsCard {
        objectName: "sidebarPictureCard"
        RowLayout {
            width: parent.width
            SidebarCardTitle {
                symbol: "sun.max.fill"
                text: tab.t("Picture & Eye Comfort", "Görüntü & Göz Koruma")
                color: tab.amber
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: comfortResetButton
                objectName: "sidebarComfortReset"
                text: tab.t("Reset", "Sıfırla")
                focusPolicy: Qt.NoFocus
                onClicked: tab.view.services.resetVideoComfort()
                contentItem: Text {
                    text: comfortResetButton.text
                    font.pixelSize: 10
                    color: tab.sidebar.cyan
                }
            }
        }
        Repeater {
            model: [
                { key: "warmTint", label: tab.t("Warm Eye Tint", "Gece Sıcaklığı"), from: 0, to: 0.55 },
                { key: "brightness", label: tab.t("Brightness", "Parlaklık"), from: -0.35, to: 0.35 },
                { key: "windowOpacity", label: tab.t("Window Opacity", "Pencere Saydamlığı"), from: 0.45, to: 1.0 }
            ]
            Column {
                required property var modelData
                width: parent.width
                spacing: 2
                CaptionText { text: parent.modelData.label }
                SettingSlider {
                    objectName: "sidebarComfortSlider_" + parent.modelData.key
                    key: parent.modelData.key
                    from: parent.modelData.from
                    to: parent.modelData.to
                }
            }
        }
        SettingSwitch {
            key: "videoAspectFill"
            text: tab.t("Fill Screen (Crop Bars)", "Ekranı Doldur (Siyah Şeritleri Kırp)")
        }
    }

    // A check for updates, started from the card or from the Help menu,
    // brings the card into view: its step and then its result show there, at
    // the end of the tab, however far up the tab was scrolled.
    function revealUpdatesCard() {
        const area = tab.sidebar.scrollArea
        if (!tab.visible || !area || !updatesCard.item)
            return
        // The menu switches to this tab in the same turn: lay it out first.
        tab.forceLayout()
        // The column of tabs (the tab sits in the loader that builds it).
        for (let up = tab.parent; up; up = up.parent) {
            if (up.forceLayout) {
                up.forceLayout()
                break
            }
        }
        const top = updatesCard.mapToItem(area.contentItem, 0, 0).y
        const bottom = top + updatesCard.height
        const last = Math.max(0, area.contentHeight - area.height)
        // The card's end, where the result shows, wins over its top when
        // the card is taller than the view.
        if (top - 13 < area.contentY)
            area.contentY = Math.max(0, top - 13)
        if (bottom + 13 > area.contentY + area.height)
            area.contentY = Math.min(last, Math.max(0, bottom + 13 - area.height))
    }
    Connections {
        target: tab.view.services
        // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
        function onIsCheckingUpdatesChanged() { Qt.callLater(tab.revealUpdatesCard) } // qmllint disable type
    }

    // The updates card, last of the tab, once the window has it.
    Loader {
        id: updatesCard
        objectName: "sidebarUpdatesCard"
        active: tab.sidebar.updatesCardComponent !== null
        visible: active
        width: parent.width
        sourceComponent: tab.sidebar.updatesCardComponent
    }
}
