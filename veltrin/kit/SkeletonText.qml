import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// A placeholder line of text: `width` wide, one line of `font` high, a
// pill as high as the font's size (14 when none) times the text scale.
Item {
    id: skeleton

    property font font: Qt.font({})
    readonly property alias pill: pill

    implicitWidth: 120
    implicitHeight: line.implicitHeight
    clip: true
    Accessible.ignored: true

    Text {
        id: line
        text: " "
        font: skeleton.font
        visible: false
    }

    SkeletonPill {
        id: pill
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: (skeleton.font.pixelSize > 0 ? skeleton.font.pixelSize : 14) * Theme.textScale
    }
}
