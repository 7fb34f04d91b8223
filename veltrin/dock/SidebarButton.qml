import QtQuick
import Veltrin.Ui

// One button of the navigation sidebar (the toggle or a destination): a
// rounded body with the hover, focus and pressed highlights, the selected
// fill, the focus ring, a tooltip and one accessible button.
Item {
    id: button

    property real bodyHeight: 40
    property real margin: 4
    property bool selected: false
    property string tooltip
    property bool isToggle: false
    property string accessibleName
    default property alias content: body.data

    signal tapped

    implicitWidth: body.width + 2 * margin
    implicitHeight: bodyHeight + 4
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: isToggle ? tooltip : accessibleName
    Accessible.selectable: !isToggle
    Accessible.selected: selected
    Accessible.focusable: true
    Accessible.onPressAction: button.tapped()
    Accessible.ignored: !visible
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            button.tapped();
            event.accepted = true;
        }
    }

    Item {
        x: button.margin
        y: 2
        width: button.width - 2 * button.margin
        height: button.bodyHeight

        SuperellipseShape {
            anchors.fill: parent
            radius: 10
            color: button.selected ? Theme.withOpacity(Theme.onSurface, 0.08) : "transparent"
        }
        SuperellipseShape {
            anchors.fill: parent
            radius: 10
            color: area.pressed ? Theme.withOpacity(Theme.onSurface, 0.06)
                 : button.activeFocus ? Theme.withOpacity(Theme.onSurface, 0.1)
                 : area.containsMouse ? Theme.withOpacity(Theme.onSurface, 0.04) : "transparent"
        }
        Item {
            id: body
            anchors.fill: parent
            clip: true
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.tapped()
        }
        HoverTip {
            text: button.tooltip
        }
        // The focus ring, inside the edge.
        SuperellipseShape {
            anchors.fill: parent
            visible: button.activeFocus
            radius: 10
            color: "transparent"
            borderColor: Theme.components.focusRingColor
            borderWidth: Theme.components.focusRingWidth
            borderAlign: -1
        }
    }
}
