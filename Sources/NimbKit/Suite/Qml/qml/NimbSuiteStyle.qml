// The colours the suite views' state objects name: a glass token of NimbTheme
// ("success", "warning", "danger", "accentViolet", "accentCyan", "textMuted",
// ...), the suite's own "pink" and "emerald", or "accent", the host's accent
// colour. An empty or unknown name gives textSecondary.
pragma Singleton
import QtQuick
import NimbKit

QtObject {
    readonly property color pink: Qt.rgba(255 / 255, 107 / 255, 129 / 255, 1)
    readonly property color emerald: Qt.rgba(71 / 255, 230 / 255, 193 / 255, 1)

    function tone(name, accent) {
        if (name === "accent")
            return accent
        if (name === "pink")
            return pink
        if (name === "emerald")
            return emerald
        const color = name ? NimbTheme[name] : undefined
        return color !== undefined ? color : NimbTheme.textSecondary
    }

    function withOpacity(color, opacity) {
        return Qt.rgba(color.r, color.g, color.b, color.a * opacity)
    }
}
