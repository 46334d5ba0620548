// The GStreamer Qt 6 video item. Loaded on its own so that a missing
// gstreamer1.0-qt6 plugin leaves the rest of the window working. The plugin
// registers its item when GStreamer loads it and installs no module
// description, so qmllint cannot resolve the import or the item's properties.
// qmllint disable
import QtQuick
import org.freedesktop.gstreamer.Qt6GLVideoItem

GstGLQt6VideoItem {
    property bool aspectFill: false
    // Fit keeps the picture's proportions; fill stretches it over the surface.
    forceAspectRatio: !aspectFill
    // Pointer input belongs to the stage (hover tracking, double click), not to
    // the pipeline's navigation events.
    enabled: false
}
