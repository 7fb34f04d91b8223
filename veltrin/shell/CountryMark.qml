import QtQuick
import Veltrin.Shell

// A country's flag as a small square badge of side `size` (14 in rows,
// 28 in avatars) with corners of size / 4.
Item {
    id: mark

    property string code
    property real size: 14
    readonly property real radius: size / 4

    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: mark.radius
        clip: true
        color: "transparent"

        CountryFlag {
            anchors.fill: parent
            code: mark.code
        }
    }
}
