// A small line symbol drawn from a path on a 24-point grid, named like the
// symbols the window's design uses. An unknown name draws nothing.
import QtQuick
import QtQuick.Shapes

Item {
    id: root
    property string name: ""
    property real size: 12
    property color color: "white"
    property real lineWidth: 2

    readonly property var paths: ({
        "globe": "M12 3 A9 9 0 1 0 12.01 3 Z M3 12 L21 12 M12 3 C7.5 7 7.5 17 12 21 M12 3 C16.5 7 16.5 17 12 21",
        "magnifyingglass": "M10 3 A7 7 0 1 0 10.01 3 Z M15.2 15.2 L21 21",
        "list.bullet.rectangle.portrait.fill": "M5 2 L19 2 L19 22 L5 22 Z M8 7 L9 7 M11 7 L16 7 M8 11 L9 11 M11 11 L16 11 M8 15 L9 15 M11 15 L16 15",
        "list.bullet.rectangle": "M3 4 L21 4 L21 20 L3 20 Z M7 9 L8 9 M11 9 L17 9 M7 12 L8 12 M11 12 L17 12 M7 15 L8 15 M11 15 L17 15",
        "appletvremote.gen4.fill": "M9 2 L15 2 Q17 2 17 4 L17 20 Q17 22 15 22 L9 22 Q7 22 7 20 L7 4 Q7 2 9 2 Z M12 5 A2 2 0 1 0 12.01 5 Z M12 13 L12 14 M12 17 L12 18",
        "tv.and.mediabox": "M2 5 L15 5 L15 15 L2 15 Z M5 19 L12 19 M18 7 L22 7 L22 19 L18 19 Z",
        "airplayvideo": "M7 16 L3 16 L3 4 L21 4 L21 16 L17 16 M12 13 L17 20 L7 20 Z",
        "iphone.radiowaves.left.and.right": "M9.5 4 L14.5 4 L14.5 20 L9.5 20 Z M5.5 8 Q3 12 5.5 16 M18.5 8 Q21 12 18.5 16",
        "gamecontroller.fill": "M7 8 L17 8 Q21 8 21.5 15 Q22 19 19 18.5 Q17 18 15 15 L9 15 Q7 18 5 18.5 Q2 19 2.5 15 Q3 8 7 8 Z M7.5 10.5 L7.5 13.5 M6 12 L9 12 M16 11 L16.01 11 M17.5 13 L17.51 13",
        "arrow.up.left.and.arrow.down.right": "M13 4 L20 4 L20 11 M20 4 L13.5 10.5 M11 20 L4 20 L4 13 M4 20 L10.5 13.5",
        "arrow.down.right.and.arrow.up.left": "M4 10 L10 10 L10 4 M10 10 L3.5 3.5 M20 14 L14 14 L14 20 M14 14 L20.5 20.5",
        "rectangle.inset.bottomright.filled": "M3 5 L21 5 L21 19 L3 19 Z M12 12 L18 12 L18 16 L12 16 Z M13 13 L17 13 M13 14.5 L17 14.5",
        "pin.fill": "M8.5 3 L15.5 3 L14.5 9 L18 12.5 L6 12.5 L9.5 9 Z M12 12.5 L12 21",
        "sidebar.right": "M3 5 L21 5 L21 19 L3 19 Z M15 5 L15 19 M17 9 L19 9 M17 12 L19 12",
        "arrow.uturn.backward": "M9 4 L4 9 L9 14 M4 9 L15 9 Q20 9 20 14 Q20 19 15 19 L11 19",
        "chevron.down": "M6 9 L12 15 L18 9",
        "chevron.left": "M15 6 L9 12 L15 18",
        "chevron.right": "M9 6 L15 12 L9 18",
        "tv.slash": "M3 6 L21 6 L21 17 L3 17 Z M8 21 L16 21 M3 3 L21 21",
        "tag.fill": "M3 12 L11 4 L20 4 L20 13 L12 21 Z M15.5 8.5 A0.8 0.8 0 1 0 15.51 8.5 Z",
        "clock.arrow.circlepath": "M4 12 A8 8 0 1 0 6.34 6.34 M6.34 2.8 L6.34 6.34 L2.8 6.34 M12 8 L12 12 L15 14",
        "doc.text.magnifyingglass": "M14 3 L6 3 L6 21 L11 21 M14 3 L18 7 L18 10 M14 3 L14 7 L18 7 M9 11 L13 11 M9 14 L11 14 M16.5 13 A3 3 0 1 0 16.51 13 Z M18.7 18.2 L21 20.5",
        "arrow.clockwise": "M19 12 A7 7 0 1 1 16.9 7 M17 3 L17 7.2 L12.8 7.2",
        "doc.on.doc": "M8 7 L8 3 L19 3 L19 16 L16 16 M5 7 L16 7 L16 21 L5 21 Z",
        "folder": "M3 6 L9 6 L11 8 L21 8 L21 19 L3 19 Z",
        "trash": "M4 6 L20 6 M9 6 L9 3.5 L15 3.5 L15 6 M6 6 L7 21 L17 21 L18 6 M10 10 L10 17 M14 10 L14 17",
        "xmark.circle.fill": "M12 3 A9 9 0 1 0 12.01 3 Z M9 9 L15 15 M15 9 L9 15",
        "bubble.left.and.exclamationmark.bubble.right": "M3 5 L13 5 L13 12 L7 12 L4 15 L4 12 L3 12 Z M8 7.5 L8 9 M8 10.5 L8 10.6 M15 9 L21 9 L21 16 L20 16 L20 19 L17 16 L11 16 L11 14",
        "exclamationmark.triangle.fill": "M12 3 L22 20 L2 20 Z M12 9 L12 14 M12 17 L12 17.2",
        "ladybug.fill": "M8 9 Q8 5 12 5 Q16 5 16 9 L16 15 Q16 20 12 20 Q8 20 8 15 Z M12 8 L12 20 M8 12 L4 11 M16 12 L20 11 M8 16 L4 18 M16 16 L20 18 M10 5 L8 3 M14 5 L16 3",
        "sparkles": "M10 3 L11.8 8.2 L17 10 L11.8 11.8 L10 17 L8.2 11.8 L3 10 L8.2 8.2 Z M18 14 L18.8 16.2 L21 17 L18.8 17.8 L18 20 L17.2 17.8 L15 17 L17.2 16.2 Z",
        "lightbulb.fill": "M9 17 L15 17 M10 20 L14 20 M9 17 Q9 14 7.5 12.5 A6 6 0 1 1 16.5 12.5 Q15 14 15 17",
        "bubble.left.and.bubble.right.fill": "M3 4 L14 4 L14 11 L7 11 L4 14 L4 11 L3 11 Z M16 8 L21 8 L21 15 L20 15 L20 18 L17 15 L10 15 L10 13",
        "checkmark": "M5 12.5 L10 17.5 L19 7",
        "checkmark.circle.fill": "M12 3 A9 9 0 1 0 12.01 3 Z M8 12.5 L11 15.5 L16.5 9",
        "chevron.up": "M6 15 L12 9 L18 15",
        "speaker.wave.2.fill": "M3 9 L7 9 L12 5 L12 19 L7 15 L3 15 Z M15.5 9 Q17.5 12 15.5 15 M18 6.5 Q22 12 18 17.5",
        "speaker.slash.fill": "M3 9 L7 9 L12 5 L12 19 L7 15 L3 15 Z M16 9 L22 15 M22 9 L16 15",
        "hifispeaker": "M4 9 L8 9 L13 5 L13 19 L8 15 L4 15 Z M16.5 9 Q18.5 12 16.5 15 M19 6.5 Q23 12 19 17.5",
        "globe.europe.africa.fill": "M12 3 A9 9 0 1 0 12.01 3 Z M3 12 L21 12 M12 3 C7.5 7 7.5 17 12 21 M12 3 C16.5 7 16.5 17 12 21",
        "server.rack": "M4 4 L20 4 L20 10 L4 10 Z M4 14 L20 14 L20 20 L4 20 Z M7 7 L8 7 M7 17 L8 17",
        "antenna.radiowaves.left.and.right": "M12 10 A1.5 1.5 0 1 0 12.01 10 Z M12 12 L12 21 M8 7 Q6 11 8 15 M16 7 Q18 11 16 15 M5 4 Q1.5 11 5 18 M19 4 Q22.5 11 19 18",
        "arrow.triangle.2.circlepath": "M4 12 A8 8 0 0 1 18 6.5 M18 3 L18 7 L14 7 M20 12 A8 8 0 0 1 6 17.5 M6 21 L6 17 L10 17",
        "arrow.triangle.2.circlepath.circle.fill": "M4 12 A8 8 0 0 1 18 6.5 M18 3 L18 7 L14 7 M20 12 A8 8 0 0 1 6 17.5 M6 21 L6 17 L10 17",
        "waveform.path.ecg": "M2 12 L7 12 L9 7 L12 18 L15 5 L17 12 L22 12",
        "xmark": "M6 6 L18 18 M18 6 L6 18",
        "dice.fill": "M5 4 L19 4 Q20 4 20 5 L20 19 Q20 20 19 20 L5 20 Q4 20 4 19 L4 5 Q4 4 5 4 Z M8.5 8.5 L8.6 8.5 M15.5 15.5 L15.6 15.5 M12 12 L12.1 12 M15.5 8.5 L15.6 8.5 M8.5 15.5 L8.6 15.5",
        "arrow.up.arrow.down": "M8 20 L8 4 M4 8 L8 4 L12 8 M16 4 L16 20 M12 16 L16 20 L20 16",
        "heart": "M12 20 L4.5 12.5 Q2 10 3 7 Q4.5 4 8 4.5 Q10.5 5 12 7.5 Q13.5 5 16 4.5 Q19.5 4 21 7 Q22 10 19.5 12.5 Z",
        "heart.fill": "M12 20 L4.5 12.5 Q2 10 3 7 Q4.5 4 8 4.5 Q10.5 5 12 7.5 Q13.5 5 16 4.5 Q19.5 4 21 7 Q22 10 19.5 12.5 Z",
        "plus": "M12 5 L12 19 M5 12 L19 12",
        "plus.circle": "M12 3 A9 9 0 1 0 12.01 3 Z M12 8 L12 16 M8 12 L16 12",
        "plus.circle.fill": "M12 3 A9 9 0 1 0 12.01 3 Z M12 8 L12 16 M8 12 L16 12",
        "circle": "M12 3 A9 9 0 1 0 12.01 3 Z",
        "square.grid.2x2.fill": "M4 4 L10 4 L10 10 L4 10 Z M14 4 L20 4 L20 10 L14 10 Z M4 14 L10 14 L10 20 L4 20 Z M14 14 L20 14 L20 20 L14 20 Z",
        "square.grid.2x2": "M4 4 L10 4 L10 10 L4 10 Z M14 4 L20 4 L20 10 L14 10 Z M4 14 L10 14 L10 20 L4 20 Z M14 14 L20 14 L20 20 L14 20 Z",
        "play.rectangle.fill": "M3 5 L21 5 L21 19 L3 19 Z M10 9 L15 12 L10 15 Z",
        "play.fill": "M7 4 L19 12 L7 20 Z",
        "wifi.exclamationmark": "M3 9 Q12 1 21 9 M6.5 12.5 Q12 8 17.5 12.5 M12 14 L12 18 M12 21 L12.1 21",
        "chevron.up.chevron.down": "M8 9 L12 5 L16 9 M8 15 L12 19 L16 15",
        "folder.badge.plus": "M3 6 L9 6 L11 8 L21 8 L21 19 L3 19 Z M12 13.5 L18 13.5 M15 10.5 L15 16.5",
        "tv.fill": "M3 5 L21 5 L21 17 L3 17 Z M8 21 L16 21",
        "dot.radiowaves.left.and.right": "M12 11 A1 1 0 1 0 12.01 11 Z M8 8 Q5.5 12 8 16 M16 8 Q18.5 12 16 16 M5 5 Q0.5 12 5 19 M19 5 Q23.5 12 19 19",
        "record.circle": "M12 3 A9 9 0 1 0 12.01 3 Z M12 8.5 A3.5 3.5 0 1 0 12.01 8.5 Z",
        "record.circle.fill": "M12 3 A9 9 0 1 0 12.01 3 Z M12 8.5 A3.5 3.5 0 1 0 12.01 8.5 Z",
        "person.2.fill": "M9 4 A3.5 3.5 0 1 0 9.01 4 Z M2.5 20 Q2.5 13 9 13 Q15.5 13 15.5 20 Z M16.5 5 A3 3 0 1 1 16.5 11 M17.5 13.5 Q21.5 14.5 21.5 20 L18 20",
        "gearshape.fill": "M12 8.5 A3.5 3.5 0 1 0 12.01 8.5 Z M12 2.5 L12 5 M12 19 L12 21.5 M2.5 12 L5 12 M19 12 L21.5 12 M5.3 5.3 L7.1 7.1 M16.9 16.9 L18.7 18.7 M5.3 18.7 L7.1 16.9 M16.9 7.1 L18.7 5.3 M12 5 A7 7 0 1 0 12.01 5 Z",
        "arrow.uturn.backward.circle.fill": "M12 3 A9 9 0 1 0 12.01 3 Z M10 8 L7.5 10.5 L10 13 M7.5 10.5 L13.5 10.5 Q16.5 10.5 16.5 13.5 Q16.5 16.5 13.5 16.5 L11.5 16.5",
        "arrow.up": "M12 20 L12 4 M6 10 L12 4 L18 10",
        "arrow.down": "M12 4 L12 20 M6 14 L12 20 L18 14",
        "line.3.horizontal.decrease.circle": "M12 3 A9 9 0 1 0 12.01 3 Z M7 9 L17 9 M8.5 12.5 L15.5 12.5 M10.5 16 L13.5 16",
        "folder.fill.badge.play": "M3 6 L9 6 L11 8 L21 8 L21 19 L3 19 Z M10.5 10.5 L15 13.5 L10.5 16.5 Z",
        "lock": "M6 11 L18 11 L18 21 L6 21 Z M8.5 11 L8.5 7.5 A3.5 3.5 0 0 1 15.5 7.5 L15.5 11",
        "lock.fill": "M6 11 L18 11 L18 21 L6 21 Z M8.5 11 L8.5 7.5 A3.5 3.5 0 0 1 15.5 7.5 L15.5 11 M9 14 L15 14 M9 17 L15 17",
        "lock.open": "M6 11 L18 11 L18 21 L6 21 Z M8.5 11 L8.5 7.5 A3.5 3.5 0 0 1 15.5 7.5 L15.5 8",
        "laptopcomputer": "M5 6 L19 6 L19 16 L5 16 Z M2 19 L22 19",
        "newspaper.fill": "M4 5 L18 5 L18 19 L6 19 A2 2 0 0 1 4 17 Z M18 9 L20 9 L20 17 A2 2 0 0 1 18 19 M7 8 L15 8 M7 11 L15 11 M7 14 L12 14",
        "qrcode": "M3 3 L10 3 L10 10 L3 10 Z M14 3 L21 3 L21 10 L14 10 Z M3 14 L10 14 L10 21 L3 21 Z M14 14 L17 14 L17 17 L14 17 Z M19 19 L21 19 L21 21 L19 21 Z M6 6 L7 6 M17 6 L18 6 M6 17 L7 17",
        "waveform": "M3 12 L3 12.5 M7 8 L7 16 M11 4 L11 20 M15 7 L15 17 M19 10 L19 14",
        "moon.zzz.fill": "M14 5 A8 8 0 1 0 20 16 A6.5 6.5 0 0 1 14 5 Z M16 3 L20 3 L16 7 L20 7",
        "captions.bubble.fill": "M3 5 L21 5 L21 16 L10 16 L6 20 L6 16 L3 16 Z M7 10 L11 10 M13 10 L17 10 M7 13 L14 13",
        "sun.max.fill": "M12 8 A4 4 0 1 0 12.01 8 Z M12 2 L12 4 M12 20 L12 22 M2 12 L4 12 M20 12 L22 12 M4.9 4.9 L6.3 6.3 M17.7 17.7 L19.1 19.1 M4.9 19.1 L6.3 17.7 M17.7 6.3 L19.1 4.9",
        // Player controls.
        "gobackward": "M5 12 A7 7 0 1 0 7.1 7 M7 3 L7 7.2 L11.2 7.2",
        "gobackward.15": "M5 12 A7 7 0 1 0 7.1 7 M7 3 L7 7.2 L11.2 7.2 M10 11 L10.8 10.5 L10.8 15.5 M15 10.5 L13 10.5 L12.8 12.7 Q15.2 12.2 15.2 14 Q15.2 15.6 12.8 15.4",
        "gobackward.30": "M5 12 A7 7 0 1 0 7.1 7 M7 3 L7 7.2 L11.2 7.2 M9.4 10.6 L11.4 10.6 L10.4 12.6 Q11.8 12.6 11.8 14 Q11.8 15.5 9.4 15.3 M13.4 10.5 L15.2 10.5 L15.2 15.5 L13.4 15.5 Z",
        "goforward.15": "M19 12 A7 7 0 1 1 16.9 7 M17 3 L17 7.2 L12.8 7.2 M8.8 11 L9.6 10.5 L9.6 15.5 M13.8 10.5 L11.8 10.5 L11.6 12.7 Q14 12.2 14 14 Q14 15.6 11.6 15.4",
        "arrow.down.to.line": "M12 3 L12 15 M7 10 L12 15 L17 10 M5 20 L19 20",
        "pause.fill": "M7 4 L10 4 L10 20 L7 20 Z M14 4 L17 4 L17 20 L14 20 Z",
        "backward.end.fill": "M6 5 L6 19 M19 5 L9 12 L19 19 Z",
        "forward.end.fill": "M18 5 L18 19 M5 5 L15 12 L5 19 Z",
        "hand.thumbsup": "M7 11 L7 20 L4 20 L4 11 Z M7 11 L11 4 Q13 4 13 6 L12.5 9.5 L18.5 9.5 Q20.5 9.5 20 11.5 L18.5 18 Q18 20 16 20 L7 20",
        "hand.thumbsup.fill": "M7 11 L7 20 L4 20 L4 11 Z M7 11 L11 4 Q13 4 13 6 L12.5 9.5 L18.5 9.5 Q20.5 9.5 20 11.5 L18.5 18 Q18 20 16 20 L7 20 Z",
        "hand.thumbsdown": "M7 13 L7 4 L4 4 L4 13 Z M7 13 L11 20 Q13 20 13 18 L12.5 14.5 L18.5 14.5 Q20.5 14.5 20 12.5 L18.5 6 Q18 4 16 4 L7 4",
        "bookmark.fill": "M6 3 L18 3 L18 21 L12 16.5 L6 21 Z",
        "text.quote": "M4 6 L20 6 M4 10 L20 10 M4 14 L14 14 M4 18 L11 18 M17 14 Q19.5 14 19.5 16.5 Q19.5 19 17 20",
        "camera.fill": "M3 7 L7.5 7 L9 4.5 L15 4.5 L16.5 7 L21 7 L21 19 L3 19 Z M12 9.5 A3.5 3.5 0 1 0 12.01 9.5 Z",
        "pip.enter": "M3 5 L21 5 L21 19 L3 19 Z M12 11 L18 11 L18 16 L12 16 Z",
        "pip.exit": "M3 5 L21 5 L21 19 L3 19 Z M6 8 L12 8 L12 13 L6 13 Z",
        "star": "M12 3 L14.6 9 L21 9.6 L16.2 13.9 L17.6 20.3 L12 17 L6.4 20.3 L7.8 13.9 L3 9.6 L9.4 9 Z",
        "star.fill": "M12 3 L14.6 9 L21 9.6 L16.2 13.9 L17.6 20.3 L12 17 L6.4 20.3 L7.8 13.9 L3 9.6 L9.4 9 Z",
        // On-screen remote and channel banner.
        "speaker.plus.fill": "M2 9 L6 9 L11 5 L11 19 L6 15 L2 15 Z M15 12 L21 12 M18 9 L18 15",
        "speaker.minus.fill": "M2 9 L6 9 L11 5 L11 19 L6 15 L2 15 Z M15 12 L21 12",
        "captions.bubble": "M3 5 L21 5 L21 16 L10 16 L6 20 L6 16 L3 16 Z M7 10 L11 10 M13 10 L17 10 M7 13 L14 13",
        "radio": "M3 9 L21 9 L21 20 L3 20 Z M6 9 L17 3.5 M8.5 12.5 A2.5 2.5 0 1 0 8.51 12.5 Z M14 13 L18 13 M14 16 L18 16",
        "hand.thumbsdown.fill": "M7 13 L7 4 L4 4 L4 13 Z M7 13 L11 20 Q13 20 13 18 L12.5 14.5 L18.5 14.5 Q20.5 14.5 20 12.5 L18.5 6 Q18 4 16 4 L7 4 Z",
        "stop.circle.fill": "M12 3 A9 9 0 1 0 12.01 3 Z M9 9 L15 9 L15 15 L9 15 Z",
        "arrow.counterclockwise": "M5 12 A7 7 0 1 0 7.1 7 M7 3 L7 7.2 L11.2 7.2",
        // Radio card and update banner.
        "radio.fill": "M3 9 L21 9 L21 20 L3 20 Z M6 9 L17 3.5 M8.5 12.5 A2.5 2.5 0 1 0 8.51 12.5 Z M14 13 L18 13 M14 16 L18 16",
        "arrow.down.circle.fill": "M12 3 A9 9 0 1 0 12.01 3 Z M12 7 L12 16 M8 12.5 L12 16.5 L16 12.5"
    })
    // Symbols drawn as solid shapes rather than lines.
    readonly property var filledNames: ({ "heart.fill": true, "play.fill": true, "pause.fill": true,
                                          "backward.end.fill": true, "forward.end.fill": true,
                                          "hand.thumbsup.fill": true, "bookmark.fill": true, "star.fill": true,
                                          "hand.thumbsdown.fill": true, "square.grid.2x2.fill": true })
    readonly property bool filled: filledNames[name] === true
    readonly property string pathData: paths[name] !== undefined ? paths[name] : ""

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Shape {
        visible: root.pathData !== ""
        width: 24
        height: 24
        scale: root.size / 24
        transformOrigin: Item.TopLeft
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth * 24 / Math.max(root.size, 1) * 0.75
            fillColor: root.filled ? root.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.pathData }
        }
    }
}
