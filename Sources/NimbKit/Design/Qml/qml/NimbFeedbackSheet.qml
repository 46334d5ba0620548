// The in-app feedback form: kind, e-mail, name, title, details and up to five
// screenshots, sent to the feedback endpoint; a receipt card with the
// reference code replaces the form after a send. Right to left for Arabic,
// Persian and Hebrew. `showsClose` adds the close button (and Escape) and the
// receipt's Done button.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import NimbKit

Item {
    id: root
    property string appName: ""
    property string shortVersion: ""
    property string buildNumber: ""
    property string paletteName: "deepIndigo"
    property string language: ""
    property string baseURL: ""
    property bool showsClose: false
    readonly property alias model: form
    signal closeRequested()

    readonly property color accent: NimbTheme.accentColorOf(paletteName)
    function t(en, tr) { return NimbQmlText.t(en, tr, root.language) }

    implicitWidth: 560
    implicitHeight: 540
    LayoutMirroring.enabled: form.isRightToLeft
    LayoutMirroring.childrenInherit: true

    NimbFeedbackSheetModel {
        id: form
        appName: root.appName
        shortVersion: root.shortVersion
        buildNumber: root.buildNumber
        language: root.language
        baseURL: root.baseURL
    }
    Shortcut {
        enabled: root.showsClose && root.visible
        // StandardKey is QKeySequence's enum, which Qt 6.4's qmllint does not know.
        sequence: StandardKey.Cancel // qmllint disable unqualified
        onActivated: root.closeRequested()
    }
    FileDialog {
        id: picker
        fileMode: FileDialog.OpenFiles
        nameFilters: [root.t("Images (*.png *.jpg *.jpeg *.webp *.gif)", "Görseller (*.png *.jpg *.jpeg *.webp *.gif)")]
        onAccepted: form.attachFiles(selectedFiles)
        onRejected: form.clearError()
    }

    NimbGroundBackground { anchors.fill: parent; paletteName: root.paletteName }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: scroller.width - 40
            spacing: 16

            // Header.
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                NimbBrandMark {
                    objectName: "feedbackBrandMark"
                    Layout.alignment: Qt.AlignTop
                    size: 28
                    style: form.brandApp !== "" ? "app" : "currentApp"
                    app: form.brandApp
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: root.t("We continuously improve our programs by listening to you",
                                     "Sizi dinleyerek programlarımızı sürekli geliştiriyoruz")
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.t("Spotted a bug in " + root.appName + ", have a feature wish, or a new app idea? Share your email and an optional screenshot.",
                                     root.appName + " içinde bir hata mı gördünüz, özellik öneriniz ya da yeni bir program fikriniz mi var? E-postanız ve ekran görüntüsüyle bize yazın.")
                        color: NimbTheme.textSecondary
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                AbstractButton {
                    objectName: "feedbackClose"
                    Layout.alignment: Qt.AlignTop
                    visible: root.showsClose
                    implicitWidth: 22
                    implicitHeight: 22
                    focusPolicy: Qt.NoFocus
                    contentItem: NimbSymbol { name: "xmark.circle.fill"; size: 18; color: NimbTheme.textSecondary }
                    background: null
                    onClicked: root.closeRequested()
                }
            }

            // Receipt.
            NimbGlassCard {
                objectName: "feedbackReceipt"
                visible: form.hasReceipt
                Layout.fillWidth: true
                padding: 20
                cornerRadius: 14
                ColumnLayout {
                    width: parent.width
                    spacing: 12
                    RowLayout {
                        spacing: 8
                        NimbSymbol { name: "checkmark.circle.fill"; size: 22; color: NimbTheme.success }
                        Text {
                            text: root.t("Thank you for sharing!", "Zaman ayırıp yazdığınız için teşekkürler!")
                            color: "white"
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: form.receiptMessage
                        color: NimbTheme.textSecondary
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    RowLayout {
                        spacing: 10
                        Rectangle {
                            implicitWidth: referenceText.implicitWidth + 20
                            implicitHeight: referenceText.implicitHeight + 10
                            radius: 8
                            color: NimbTheme.surface2
                            Text {
                                id: referenceText
                                objectName: "feedbackReference"
                                anchors.centerIn: parent
                                text: root.t("Reference", "Takip Kodu") + ": " + form.receiptReference
                                color: NimbTheme.textPrimary
                                font.pixelSize: 12
                                font.family: "monospace"
                                font.bold: true
                            }
                        }
                        Text {
                            objectName: "feedbackAttachmentsBadge"
                            visible: form.receiptAttachments >= 1
                            text: "📷 " + form.receiptAttachments
                            color: NimbTheme.textSecondary
                            font.pixelSize: 12
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        NimbGlassButton {
                            objectName: "feedbackSendAnother"
                            fontSize: 12
                            text: root.t("Send Another Note", "Yeni Bildirim Gönder")
                            onClicked: form.sendAnotherNote()
                        }
                        Item { Layout.fillWidth: true }
                        NimbPrimaryButton {
                            objectName: "feedbackDone"
                            visible: root.showsClose
                            text: root.t("Done", "Tamam")
                            onClicked: root.closeRequested()
                        }
                    }
                }
            }

            // The form.
            ColumnLayout {
                objectName: "feedbackForm"
                visible: !form.hasReceipt
                Layout.fillWidth: true
                spacing: 14

                NimbGlassCard {
                    Layout.fillWidth: true
                    padding: 14
                    cornerRadius: 14
                    ColumnLayout {
                        width: parent.width
                        spacing: 10
                        Text {
                            text: root.t("What is this about?", "Konu türü")
                            color: NimbTheme.textSecondary
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: 2
                            rowSpacing: 8
                            columnSpacing: 8
                            Repeater {
                                model: form.kinds
                                Rectangle {
                                    id: cell
                                    required property var modelData
                                    readonly property bool chosen: form.kind === modelData.kind
                                    objectName: "feedbackKind_" + modelData.kind
                                    Layout.fillWidth: true
                                    implicitHeight: kindRow.implicitHeight + 16
                                    radius: 10
                                    color: chosen ? NimbTheme.surface3 : NimbTheme.surface1
                                    border.width: 1
                                    border.color: chosen ? NimbTheme.withOpacity(root.accent, 0.85) : NimbTheme.borderSubtle
                                    RowLayout {
                                        id: kindRow
                                        x: 10
                                        width: parent.width - 20
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 8
                                        NimbSymbol {
                                            name: ({ bug: "ladybug.fill", feature: "sparkles", new_app: "lightbulb.fill",
                                                     general: "bubble.left.and.bubble.right.fill" })[cell.modelData.kind]
                                            size: 13
                                            lineWidth: 1.6
                                            color: cell.chosen ? root.accent : NimbTheme.textSecondary
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: cell.modelData.title
                                            color: "white"
                                            font.pixelSize: 12
                                            font.weight: cell.chosen ? Font.DemiBold : Font.Medium
                                            horizontalAlignment: Text.AlignLeft
                                        }
                                    }
                                    TapHandler { onTapped: form.kind = cell.modelData.kind }
                                }
                            }
                        }
                    }
                }

                NimbGlassCard {
                    Layout.fillWidth: true
                    padding: 14
                    cornerRadius: 14
                    ColumnLayout {
                        width: parent.width
                        spacing: 12
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                Text { text: root.t("Your Email *", "E-posta Adresiniz *"); color: NimbTheme.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                                NimbGlassTextField {
                                    objectName: "feedbackEmail"
                                    Layout.fillWidth: true
                                    placeholderText: root.t("you@example.com", "siz@ornek.com")
                                    text: form.email
                                    onTextEdited: form.email = text
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                Text { text: root.t("Name (optional)", "Adınız (opsiyonel)"); color: NimbTheme.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                                NimbGlassTextField {
                                    objectName: "feedbackName"
                                    Layout.fillWidth: true
                                    placeholderText: root.t("Optional", "Opsiyonel")
                                    text: form.senderName
                                    onTextEdited: form.senderName = text
                                }
                            }
                        }
                        Text { text: root.t("Short Title *", "Kısa Başlık *"); color: NimbTheme.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                        NimbGlassTextField {
                            objectName: "feedbackSubject"
                            Layout.fillWidth: true
                            placeholderText: root.t("Summarize in one line…", "Konuyu tek cümlede özetleyin…")
                            text: form.subject
                            onTextEdited: form.subject = text
                        }
                        Text { text: root.t("Details *", "Detaylar / Fikriniz *"); color: NimbTheme.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                        TextArea {
                            objectName: "feedbackMessage"
                            Layout.fillWidth: true
                            Layout.minimumHeight: 105
                            padding: 6
                            wrapMode: TextEdit.Wrap
                            color: NimbTheme.textPrimary
                            font.pixelSize: 13
                            text: form.message
                            onTextChanged: if (text !== form.message) form.message = text
                            background: Rectangle {
                                radius: 8
                                color: NimbTheme.surface1
                                border.width: 1
                                border.color: NimbTheme.borderSubtle
                            }
                        }
                    }
                }

                NimbGlassCard {
                    Layout.fillWidth: true
                    padding: 14
                    cornerRadius: 14
                    ColumnLayout {
                        width: parent.width
                        spacing: 10
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                text: root.t("Screenshots (optional, up to 5)", "Ekran Görüntüleri (opsiyonel, en fazla 5)")
                                color: "white"
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                            Item { Layout.fillWidth: true }
                            NimbGlassButton {
                                objectName: "feedbackPaste"
                                fontSize: 11
                                symbol: "doc.on.doc"
                                text: root.t("Paste Clipboard", "Panodan Yapıştır")
                                onClicked: form.pasteFromClipboard()
                            }
                            NimbGlassButton {
                                objectName: "feedbackChoose"
                                fontSize: 11
                                text: root.t("Choose Image…", "Görsel Seç…")
                                onClicked: picker.open()
                            }
                        }
                        Text {
                            objectName: "feedbackHint"
                            visible: form.statusHint !== ""
                            Layout.fillWidth: true
                            text: form.statusHint
                            color: NimbTheme.textSecondary
                            font.pixelSize: 11
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignLeft
                        }
                        ListView {
                            objectName: "feedbackTiles"
                            visible: form.screenshots.count > 0
                            Layout.fillWidth: true
                            Layout.preferredHeight: 106
                            orientation: ListView.Horizontal
                            spacing: 10
                            clip: true
                            model: form.screenshots
                            delegate: Rectangle {
                                id: tile
                                required property string shotId
                                required property string sizeText
                                required property var imageData
                                width: 124
                                height: 104
                                radius: 10
                                color: NimbTheme.surface1
                                Column {
                                    x: 6
                                    y: 6
                                    spacing: 4
                                    Rectangle {
                                        width: 112
                                        height: 68
                                        radius: 8
                                        color: "transparent"
                                        clip: true
                                        NimbImageDataItem { anchors.fill: parent; imageData: tile.imageData }
                                    }
                                    Row {
                                        width: 112
                                        spacing: 4
                                        Text { width: 90; text: tile.sizeText; color: NimbTheme.textMuted; font.pixelSize: 10; font.family: "monospace" }
                                        NimbSymbol {
                                            name: "xmark.circle.fill"
                                            size: 14
                                            color: NimbTheme.danger
                                            TapHandler { onTapped: form.removeScreenshot(tile.shotId) }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "feedbackError"
                    visible: form.errorMessage !== ""
                    Layout.fillWidth: true
                    implicitHeight: errorRow.implicitHeight + 20
                    radius: 10
                    color: NimbTheme.withOpacity(NimbTheme.danger, 0.22)
                    RowLayout {
                        id: errorRow
                        x: 10
                        width: parent.width - 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        NimbSymbol { name: "exclamationmark.triangle.fill"; size: 14; color: NimbTheme.warning }
                        Text {
                            objectName: "feedbackErrorText"
                            Layout.fillWidth: true
                            text: form.errorMessage
                            color: "white"
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    NimbGlassButton {
                        objectName: "feedbackOpenBrowser"
                        fontSize: 12
                        symbol: "globe"
                        text: root.t("Open in Browser", "Tarayıcıda Aç")
                        onClicked: form.openInBrowser()
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: root.appName + " v" + root.shortVersion
                        color: NimbTheme.textMuted
                        font.pixelSize: 11
                        font.family: "monospace"
                    }
                    AbstractButton {
                        id: send
                        objectName: "feedbackSend"
                        enabled: !form.isSubmitting
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 7
                        bottomPadding: 7
                        text: form.isSubmitting ? root.t("Sending…", "Gönderiliyor…") : root.t("Send Feedback", "Geri Bildirimi Gönder")
                        background: Rectangle { radius: 8; color: NimbTheme.withOpacity(root.accent, send.enabled ? 0.9 : 0.5) }
                        contentItem: Row {
                            spacing: 6
                            BusyIndicator {
                                objectName: "feedbackProgress"
                                visible: form.isSubmitting
                                running: form.isSubmitting
                                width: 16
                                height: 16
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: send.text
                                color: "white"
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                            }
                        }
                        onClicked: form.submitFeedback()
                    }
                }
            }
        }
    }
}
