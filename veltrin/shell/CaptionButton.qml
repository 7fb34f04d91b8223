import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Kit

// One caption button of the window header: 46 x 32, square corners. The
// close button alone turns the error colour while hovered or pressed.
Item {
    id: button

    property string tooltip
    property bool closeButton: false
    property int caption: CaptionIcon.Minimize
    default property alias content: holder.data
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    readonly property bool alarm: closeButton && (hovered || pressed)
    signal clicked

    width: 46
    height: 32
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: button.clicked()
    Accessible.ignored: !visible

    Rectangle {
        anchors.fill: parent
        color: button.alarm ? Theme.error : (button.hovered ? Theme.withOpacity(Theme.onSurface, 0.08) : "transparent")
    }
    Rectangle {
        anchors.fill: parent
        visible: button.closeButton && button.pressed
        color: Theme.withOpacity(Theme.role("onError"), 0.12)
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    HoverTipText {
        shown: button.hovered && !button.pressed
        text: button.tooltip
        anchor: button
    }
}
