import QtQuick
import Veltrin.Sheets

// A sheet's toolbar over a scrim of the sheet's colour that fades to
// transparent towards its bottom (and `extension` further down); the scrim
// takes no input.
Item {
    id: root

    property color color: "transparent"
    property real solidFraction: 0.5
    property real extension: 0
    // Rounds the scrim's corners (its solid top in a rounded sheet).
    property real radius: 0
    default property alias toolbar: holder.data

    implicitHeight: holder.childrenRect.height
    height: implicitHeight

    Rectangle {
        id: scrim
        objectName: "headerScrim"
        width: parent.width
        height: root.height + root.extension
        radius: root.radius
        readonly property var stops: SheetHeader.scrimStops(height, root.solidFraction, root.extension)
        function stopColor(i) {
            return Qt.rgba(root.color.r, root.color.g, root.color.b, stops[i].alpha);
        }
        gradient: Gradient {
            GradientStop { position: scrim.stops[0].position; color: scrim.stopColor(0) }
            GradientStop { position: scrim.stops[1].position; color: scrim.stopColor(1) }
            GradientStop { position: scrim.stops[2].position; color: scrim.stopColor(2) }
            GradientStop { position: scrim.stops[3].position; color: scrim.stopColor(3) }
            GradientStop { position: scrim.stops[4].position; color: scrim.stopColor(4) }
            GradientStop { position: scrim.stops[5].position; color: scrim.stopColor(5) }
            GradientStop { position: scrim.stops[6].position; color: scrim.stopColor(6) }
            GradientStop { position: scrim.stops[7].position; color: scrim.stopColor(7) }
            GradientStop { position: scrim.stops[8].position; color: scrim.stopColor(8) }
            GradientStop { position: scrim.stops[9].position; color: scrim.stopColor(9) }
        }
    }

    Item {
        id: holder
        width: parent.width
        height: childrenRect.height
    }
}
