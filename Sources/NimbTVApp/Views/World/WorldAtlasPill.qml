// A quick-filter pill of the atlas header: the world tab's pill, a size larger.
import QtQuick
import NimbTV

WorldFilterPill {
    fontSize: 10.5
    leftPadding: 9
    rightPadding: 9
    topPadding: 5
    bottomPadding: 5
    idleText: 0.74
    idleFill: 0.08
    idleStroke: 0.12
    strokeOpacity: 0.8
    strokeWidth: 0.8
}
