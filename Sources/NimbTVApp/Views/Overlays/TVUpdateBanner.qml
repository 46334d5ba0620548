// The one-line banner under the top bar that offers a newer release of the
// application: its title and summary, a button that downloads, verifies and
// installs it (a spinner and no clicks while that runs) and a dismiss button.
// The stage shows it only while a release is on offer and it is not dismissed.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Rectangle {
    id: banner
    objectName: "updateBanner"
    required property MainNimbTVViewBase view
    readonly property UpdateBannerUIState updates: UpdateBannerUIState { viewModel: banner.view.viewModel }
    readonly property color stageCyan: NimbTheme.stageCyan

    // Nothing on offer (a check found none): no banner.
    visible: updates.hasRelease
    implicitHeight: visible ? row.implicitHeight + 16 : 0
    radius: 12
    color: Qt.rgba(0.08, 0.09, 0.13, 0.72)
    border.width: 0.9
    border.color: NimbTheme.withOpacity(stageCyan, 0.45)

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        layoutDirection: banner.LayoutMirroring.enabled ? Qt.RightToLeft : Qt.LeftToRight

        NimbSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.down.circle.fill"
            size: 14
            lineWidth: 2.4
            color: banner.stageCyan
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.width - 14 - installButton.width - dismissButton.width - 3 * row.spacing - 8)
            spacing: 1
            Text {
                objectName: "updateBannerTitle"
                width: parent.width
                text: banner.updates.title
                color: "white"
                font.pixelSize: 12 // 11.5, to the nearest pixel
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "updateBannerSummary"
                width: parent.width
                visible: banner.updates.summary !== ""
                text: banner.updates.summary
                color: Qt.rgba(1, 1, 1, 0.75)
                font.pixelSize: 10
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        AbstractButton {
            id: installButton
            objectName: "updateBannerInstallButton"
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            enabled: !banner.updates.isBusy
            text: banner.updates.buttonText
            leftPadding: 10
            rightPadding: 10
            topPadding: 5
            bottomPadding: 5
            background: Rectangle {
                radius: height / 2
                color: banner.stageCyan
            }
            contentItem: Row {
                spacing: 5
                BusyIndicator {
                    objectName: "updateBannerProgress"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: banner.updates.isBusy
                    running: visible
                    width: 12
                    height: 12
                    padding: 0
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: installButton.text
                    color: "black"
                    font.pixelSize: 11 // 10.5, to the nearest pixel
                    font.bold: true
                }
            }
            onClicked: banner.updates.install()
        }
        AbstractButton {
            id: dismissButton
            objectName: "updateBannerDismissButton"
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            implicitWidth: 18
            implicitHeight: 18
            background: null
            contentItem: Item {
                NimbSymbol {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 10
                    lineWidth: 2.4
                    color: Qt.rgba(1, 1, 1, 0.65)
                }
            }
            onClicked: banner.updates.dismiss()
        }
    }
}
