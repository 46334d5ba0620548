// The colours the AI and credits views' state objects name: a glass token of
// NimbTheme ("success", "warning", "danger", "textMuted", ...) or "accent",
// the host's accent colour. An empty or unknown name gives textSecondary.
pragma Singleton
import QtQuick
import NimbKit

QtObject {
    function tone(name, accent) {
        if (name === "accent")
            return accent
        const color = name ? NimbTheme[name] : undefined
        return color !== undefined ? color : NimbTheme.textSecondary
    }
}
