import QtQuick
import Veltrin.Ui

// The picker's thumb: a soft shadow a pixel down, a white disc and the
// colour inside it, leaving a 3-pixel white ring.
Item {
    id: thumb

    property color color
    property real radius: 14

    width: radius * 2
    height: radius * 2

    SuperellipseShape {
        x: 0
        y: 1
        width: thumb.width
        height: thumb.height
        radius: 1000
        softness: 5
        color: Qt.rgba(0, 0, 0, 0.28)
    }
    SuperellipseShape {
        anchors.fill: parent
        radius: 1000
        color: "white"
    }
    SuperellipseShape {
        anchors.fill: parent
        anchors.margins: 3
        radius: 1000
        color: thumb.color
    }
}
