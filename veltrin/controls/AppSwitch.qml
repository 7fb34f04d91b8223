import QtQuick
import Veltrin.Ui
import Veltrin.Widgets

// The switch: controlled. It shows `checked` as given and asks for a change
// through `toggled(value)`; the owner decides. A drag moves the thumb with
// the pointer; on release it asks for the side it was left nearer to, and
// the thumb goes back to `checked` when the owner does not follow.
Item {
    id: control

    property bool checked: false
    // The thumb's place while the pointer holds it (0 off to 1 on); -1 when free.
    property real dragPosition: -1
    readonly property real position: dragPosition >= 0 ? dragPosition : motion.value
    property string name: ""
    signal toggled(bool value)

    implicitWidth: 52
    implicitHeight: 32
    activeFocusOnTab: enabled
    opacity: enabled ? 1 : 0.38
    readonly property int surfaceLevel: SurfaceScope.raisedLevel

    Accessible.role: Accessible.CheckBox
    Accessible.name: control.name
    Accessible.checkable: true
    Accessible.checked: control.checked
    Accessible.onToggleAction: control.toggled(!control.checked)
    Accessible.onPressAction: control.toggled(!control.checked)

    SpringMotion {
        id: motion
        target: control.checked ? 1 : 0
    }

    SuperellipseShape {
        id: track
        anchors.fill: parent
        radius: height / 2
        SurfaceScope.level: control.surfaceLevel
        color: control.position > 0.5 ? Theme.primary : (Theme.surface, Theme.surfaceColor(control.surfaceLevel))
        borderColor: control.position > 0.5 ? "transparent" : Theme.outline
        borderWidth: 2
    }

    SuperellipseShape {
        id: thumb
        objectName: "switchThumb"
        // The thumb swells from 16 to 24 as it travels to on, and stretches
        // along the track while held.
        readonly property real extent: 16 + 8 * control.position + (area.pressed ? 4 : 0)
        width: extent + (control.dragPosition >= 0 ? 6 : 0)
        height: extent
        radius: height / 2
        y: (control.height - height) / 2
        x: 4 + (control.width - 8 - width) * control.position
        color: control.position > 0.5 ? Theme.onPrimary : Theme.outline
    }

    SuperellipseShape {
        anchors.fill: parent
        anchors.margins: -3
        radius: height / 2
        color: "transparent"
        borderColor: Theme.primary
        borderWidth: 2
        visible: control.activeFocus && FocusMovedByKey.moved
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: control.enabled
        property real pressX: 0
        property bool moved: false
        onPressed: mouse => {
            pressX = mouse.x;
            moved = false;
        }
        onPositionChanged: mouse => {
            if (!moved && Math.abs(mouse.x - pressX) < 4)
                return;
            moved = true;
            const travel = control.width - 8 - 24;
            const start = control.checked ? 1 : 0;
            control.dragPosition = Math.max(0, Math.min(1, start + (mouse.x - pressX) / travel));
        }
        onReleased: {
            if (moved) {
                const wanted = control.dragPosition >= 0.5;
                control.dragPosition = -1;
                if (wanted !== control.checked)
                    control.toggled(wanted);
            } else {
                control.toggled(!control.checked);
            }
        }
        onCanceled: control.dragPosition = -1
    }

    Keys.onSpacePressed: control.toggled(!control.checked)
}
