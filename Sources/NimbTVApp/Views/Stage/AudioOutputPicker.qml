// The top bar's audio output picker: a speaker button whose menu lists the
// sound server's outputs (read afresh as it opens) with the current one marked;
// choosing one moves the primary slot's sound there.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import NimbTV

HeaderIconButton {
    id: picker
    objectName: "audioOutputButton"
    required property MainNimbTVViewBase view
    required property TVAudioOutputPicker outputs

    symbol: "hifispeaker"
    active: menu.visible
    help: view.t("Audio Output", "Ses Çıkışı")
    onClicked: {
        outputs.refresh()
        menu.popup(picker, 0, picker.height + 6)
    }

    NimbMenu {
        id: menu
        objectName: "audioOutputMenu"
        Instantiator {
            model: picker.outputs
            delegate: NimbMenuItem {
                required property string name
                required property bool isCurrent
                required property int index
                text: name
                hasMarkColumn: true
                isMarked: isCurrent
                onTriggered: picker.outputs.choose(index)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
