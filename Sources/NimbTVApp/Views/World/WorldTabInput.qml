// The world tab's transient input, as long as the tab lives: how many result
// rows show, whether the sources card is open, and the drafts of its fields.
import QtQml

QtObject {
    property int displayLimit: 80
    property bool isSourcesPanelExpanded: false
    property string serverURLDraft: ""
    property string customSourceName: ""
    property string customSourceURL: ""
    property string customSourceCountry: ""
}
