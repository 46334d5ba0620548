// The versions-and-logs panel: a version card (version, build, feedback
// button, log file name), the release history of the application and the
// newest lines of its runtime log with a minimum-level filter, refresh, copy,
// folder and clear. With `showsChrome` it paints its own ground and a header
// with the brand mark, the title and a close button (Escape closes too);
// without, the presenting sheet supplies both. Every text is in `language`.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit

Item {
    id: root
    property string appName: ""
    property string language: ""
    property string paletteName: "deepIndigo"
    property bool showsChrome: false
    // Override the bundle's version (empty: keep it).
    property string shortVersion: ""
    property string buildNumber: ""
    readonly property alias model: logs
    signal closeRequested()

    readonly property color accent: NimbTheme.accentColorOf(paletteName)
    function t(en, tr) { return NimbQmlText.t(en, tr, root.language) }

    NimbVersionAndLogsModel {
        id: logs
        appName: root.appName
        language: root.language
    }
    Binding { target: logs; property: "shortVersion"; value: root.shortVersion; when: root.shortVersion !== "" }
    Binding { target: logs; property: "buildNumber"; value: root.buildNumber; when: root.buildNumber !== "" }
    Component.onCompleted: logs.reloadAll()
    onVisibleChanged: if (visible) logs.reloadAll()

    Shortcut {
        enabled: root.showsChrome && root.visible
        // StandardKey is QKeySequence's enum, which Qt 6.4's qmllint does not know.
        sequence: StandardKey.Cancel // qmllint disable unqualified
        onActivated: root.closeRequested()
    }

    NimbGroundBackground {
        objectName: "versionSheetGround"
        anchors.fill: parent
        visible: root.showsChrome
        paletteName: root.paletteName
    }

    Flickable {
        id: scroller
        objectName: "versionSheetScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 36
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        ColumnLayout {
            id: column
            x: 18
            y: 18
            width: scroller.width - 36
            spacing: 16

            // Header (own chrome only).
            RowLayout {
                objectName: "versionSheetHeader"
                visible: root.showsChrome
                Layout.fillWidth: true
                spacing: 10
                NimbBrandMark {
                    size: 24
                    style: logs.brandApp !== "" ? "app" : "currentApp"
                    app: logs.brandApp
                }
                Text {
                    text: root.appName + " \u00B7 " + root.t("Version & Logs", "Sürüm & Loglar")
                    color: "white"
                    font.pixelSize: 16
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                AbstractButton {
                    objectName: "versionSheetClose"
                    implicitWidth: 22
                    implicitHeight: 22
                    focusPolicy: Qt.NoFocus
                    contentItem: NimbSymbol { name: "xmark.circle.fill"; size: 18; color: NimbTheme.textSecondary }
                    background: null
                    onClicked: root.closeRequested()
                }
            }

            // Version card.
            NimbGlassCard {
                objectName: "versionCard"
                Layout.fillWidth: true
                padding: 16
                cornerRadius: 14
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        NimbSymbol { name: "tag.fill"; size: 15; color: root.accent }
                        Text {
                            text: root.t("Version & Release Info", "Sürüm Bilgileri")
                            color: root.accent
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Item { Layout.fillWidth: true }
                        NimbVersionBadge {
                            shortVersion: logs.shortVersion
                            buildNumber: logs.buildNumber
                            showBuild: true
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.t("Application version details, full release changelog from initial release to latest, and runtime logs.",
                                     "Uygulama sürüm bilgileri, ilk sürümden son sürüme kadar tüm değişiklik geçmişi ve çalışma logları.")
                        color: NimbTheme.textSecondary
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        Repeater {
                            model: [[root.t("Version", "Sürüm"), "v" + logs.shortVersion], ["Build", "#" + logs.buildNumber]]
                            Rectangle {
                                id: versionChip
                                required property var modelData
                                implicitWidth: chipRow.implicitWidth + 16
                                implicitHeight: chipRow.implicitHeight + 8
                                radius: 6
                                color: NimbTheme.surface2
                                Row {
                                    id: chipRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    Text { text: versionChip.modelData[0] + ":"; color: NimbTheme.textMuted; font.pixelSize: 11 }
                                    Text {
                                        text: versionChip.modelData[1]
                                        color: NimbTheme.textPrimary
                                        font.pixelSize: 11
                                        font.family: "monospace"
                                        font.bold: true
                                    }
                                }
                            }
                        }
                        Item { Layout.fillWidth: true }
                        NimbFeedbackButton {
                            appName: root.appName
                            shortVersion: logs.shortVersion
                            buildNumber: logs.buildNumber
                            kind: "feature"
                            language: root.language
                            buttonStyle: "labeledPill"
                        }
                        Text {
                            objectName: "versionLogFileName"
                            text: logs.logFileName
                            color: NimbTheme.textMuted
                            font.pixelSize: 11
                            font.family: "monospace"
                        }
                    }
                }
            }

            // Release history card.
            NimbGlassCard {
                objectName: "releaseHistoryCard"
                Layout.fillWidth: true
                padding: 16
                cornerRadius: 14
                ColumnLayout {
                    width: parent.width
                    spacing: 12
                    Row {
                        spacing: 6
                        NimbSymbol { anchors.verticalCenter: parent.verticalCenter; name: "clock.arrow.circlepath"; size: 15; color: NimbTheme.textPrimary }
                        Text {
                            text: root.t("Release History (CHANGELOG)", "Sürüm Geçmişi (Değişiklik Logu)")
                            color: NimbTheme.textPrimary
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                    }
                    Text {
                        objectName: "releaseHistoryEmpty"
                        visible: logs.releases.count === 0
                        text: root.t("No release log records found for this build.",
                                     "Bu derleme için sürüm geçmişi kaydı bulunamadı.")
                        color: NimbTheme.textSecondary
                        font.pixelSize: 12
                    }
                    Repeater {
                        objectName: "releaseRows"
                        model: logs.releases
                        Rectangle {
                            id: release
                            required property string versionText
                            required property string buildLine
                            required property string dateText
                            required property string summary
                            required property var details
                            Layout.fillWidth: true
                            implicitHeight: releaseColumn.implicitHeight + 20
                            radius: 10
                            color: NimbTheme.surface1
                            ColumnLayout {
                                id: releaseColumn
                                x: 10
                                y: 10
                                width: parent.width - 20
                                spacing: 5
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Text { text: release.versionText; color: root.accent; font.pixelSize: 13; font.family: "monospace"; font.bold: true }
                                    Text { text: release.buildLine; color: NimbTheme.textSecondary; font.pixelSize: 11; font.family: "monospace" }
                                    Item { Layout.fillWidth: true }
                                    Text { text: release.dateText; color: NimbTheme.textMuted; font.pixelSize: 11; font.family: "monospace" }
                                }
                                Text {
                                    visible: release.summary !== ""
                                    Layout.fillWidth: true
                                    text: release.summary
                                    color: NimbTheme.textPrimary
                                    font.pixelSize: 12
                                    font.weight: Font.Medium
                                    wrapMode: Text.WordWrap
                                }
                                Repeater {
                                    model: release.details
                                    Text {
                                        required property string modelData
                                        Layout.fillWidth: true
                                        text: "\u2022 " + modelData
                                        color: NimbTheme.textSecondary
                                        font.pixelSize: 11
                                        wrapMode: Text.WordWrap
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // Runtime logs card.
            NimbGlassCard {
                objectName: "runtimeLogsCard"
                Layout.fillWidth: true
                padding: 16
                cornerRadius: 14
                ColumnLayout {
                    width: parent.width
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        NimbSymbol { name: "doc.text.magnifyingglass"; size: 15; color: NimbTheme.textPrimary }
                        Text {
                            text: root.t("Rotating Runtime Logs", "Uygulama Çalışma Logları")
                            color: NimbTheme.textPrimary
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Item { Layout.fillWidth: true }
                        Row {
                            objectName: "levelFilter"
                            Layout.preferredWidth: 230
                            spacing: 2
                            Repeater {
                                model: logs.levelTitles
                                NimbGlassButton {
                                    required property string modelData
                                    required property int index
                                    objectName: "levelSegment" + index
                                    width: (230 - 6) / 4
                                    leftPadding: 4
                                    rightPadding: 4
                                    fontSize: 11
                                    text: modelData
                                    isActive: logs.minimumLevelIndex === index
                                    onClicked: logs.setMinimumLevelIndex(index)
                                }
                            }
                        }
                        NimbGlassButton {
                            objectName: "logsRefresh"
                            symbol: "arrow.clockwise"
                            help: root.t("Refresh logs", "Logları yenile")
                            onClicked: logs.refresh()
                        }
                        NimbGlassButton {
                            objectName: "logsCopy"
                            symbol: "doc.on.doc"
                            fontSize: 11
                            text: logs.copiedToast ? root.t("Copied", "Kopyalandı") : root.t("Copy", "Kopyala")
                            onClicked: logs.copyToClipboard()
                        }
                        NimbGlassButton {
                            objectName: "logsFolder"
                            symbol: "folder"
                            fontSize: 11
                            text: root.t("Folder", "Klasör")
                            onClicked: logs.revealLogFolder()
                        }
                        NimbGlassButton {
                            objectName: "logsClear"
                            symbol: "trash"
                            fontSize: 11
                            text: root.t("Clear", "Temizle")
                            onClicked: logs.clearLogs()
                        }
                    }
                    Text {
                        objectName: "runtimeLogsEmpty"
                        visible: logs.entries.count === 0
                        topPadding: 8
                        bottomPadding: 8
                        text: root.t("No runtime log entries match the filter yet.", "Filtreye uyan çalışma logu henüz yok.")
                        color: NimbTheme.textSecondary
                        font.pixelSize: 12
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: logs.entries.count > 0
                        spacing: 4
                        Repeater {
                            objectName: "logRows"
                            model: logs.entries
                            Rectangle {
                                id: logEntry
                                required property string timeText
                                required property string levelLabel
                                required property string level
                                required property string categoryText
                                required property string message
                                Layout.fillWidth: true
                                implicitHeight: logRow.implicitHeight + 6
                                radius: 6
                                color: NimbTheme.withOpacity(NimbTheme.surface1, 0.06 * 0.65)
                                RowLayout {
                                    id: logRow
                                    x: 6
                                    y: 3
                                    width: parent.width - 12
                                    spacing: 8
                                    Text {
                                        Layout.preferredWidth: 66
                                        Layout.alignment: Qt.AlignTop
                                        text: logEntry.timeText
                                        color: NimbTheme.textMuted
                                        font.pixelSize: 10
                                        font.family: "monospace"
                                    }
                                    Text {
                                        Layout.preferredWidth: 42
                                        Layout.alignment: Qt.AlignTop
                                        text: logEntry.levelLabel
                                        color: logEntry.level === "error" ? NimbTheme.danger
                                             : logEntry.level === "warn" ? NimbTheme.warning
                                             : logEntry.level === "info" ? NimbTheme.success : NimbTheme.textMuted
                                        font.pixelSize: 10
                                        font.bold: true
                                        font.family: "monospace"
                                    }
                                    Text {
                                        Layout.preferredWidth: 82
                                        Layout.alignment: Qt.AlignTop
                                        text: logEntry.categoryText
                                        color: NimbTheme.withOpacity(root.accent, 0.9)
                                        font.pixelSize: 10
                                        font.family: "monospace"
                                        elide: Text.ElideRight
                                    }
                                    TextEdit {
                                        Layout.fillWidth: true
                                        Layout.alignment: Qt.AlignTop
                                        text: logEntry.message
                                        readOnly: true
                                        selectByMouse: true
                                        wrapMode: TextEdit.Wrap
                                        color: NimbTheme.textPrimary
                                        font.pixelSize: 11
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
