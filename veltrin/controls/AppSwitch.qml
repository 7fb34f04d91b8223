import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Controls

// The switch: controlled. It shows `checked` as given and asks for a change
// through `toggled(value)`; it never changes its own value. A tap asks for
// the other value and swells the thumb for 200 ms; a drag moves the thumb
// (20 px of travel) and on release asks for the side it was left on; when
// the owner does not follow, the thumb runs back. Disabled while `enabled`
// is false (the owner gives no handler).
Item {
    id: control

    property bool checked: false
    required property string name
    property bool dragging: false
    // The travel, the press swell and the travel through its curve.
    readonly property real toggleValue: travel.value
    readonly property real pressValue: swell.curvedValue
    readonly property real position: linear ? travel.value : travel.curvedValue
    property bool linear: false
    readonly property int surfaceLevel: SurfaceScope.raisedLevel
    readonly property bool rightToLeft: visual.rightToLeft
    // With the glass effect on, the pressed thumb is a glass lens.
    readonly property bool glassLens: LiquidGlassScope.of

    signal toggled(bool value)

    function settle() {
        if (checked)
            travel.forward();
        else
            travel.reverse();
    }
    function flip() {
        if (enabled)
            toggled(!checked);
    }
    function handlePress() {
        lift.stop();
        lift.value = 0;
        swell.forward();
    }
    function liftAcross() {
        handlePress();
        lift.forward();
    }
    function handleCancel() {
        swell.reverse();
        if (dragging) {
            dragging = false;
            settle();
        }
    }
    function handleRelease() {
        if (!dragging) {
            flip();
            liftAcross();
            return;
        }
        swell.reverse();
        dragging = false;
        if ((travel.value >= 0.5) === checked) {
            settle();
        } else {
            flip();
            // After the owner had its say: on to the new side, or back.
            afterRequest.start();
        }
    }

    // The first value is shown where it is, without a lift or travel.
    property bool ready: false
    onCheckedChanged: {
        if (!ready)
            return;
        if (!travel.running)
            linear = false;
        if (Math.abs(travel.value - (checked ? 1 : 0)) > 0.5 && enabled)
            liftAcross();
        settle();
    }
    Component.onCompleted: {
        travel.value = checked ? 1 : 0;
        ready = true;
    }

    implicitWidth: 60
    implicitHeight: 48
    activeFocusOnTab: enabled

    Accessible.role: Accessible.CheckBox
    Accessible.name: control.name
    Accessible.checkable: true
    Accessible.checked: control.checked
    Accessible.onToggleAction: control.flip()
    Accessible.onPressAction: control.flip()
    Accessible.ignored: !visible
    Keys.onSpacePressed: control.flip()
    Keys.onReturnPressed: control.flip()

    Controller {
        id: travel
        duration: Motion.reduced ? 0 : 300
        curve: Curves.EaseOutBack
        reverseCurve: Curves.EaseOutBack
        flipReverse: true
    }
    Controller {
        id: swell
        duration: Motion.reduced ? 0 : 150
        curve: Curves.EaseOutCubic
    }
    // The lift's length, on the clock: the swell goes down when it ends.
    Controller {
        id: lift
        duration: Motion.reduced ? 0 : 200
        onCompleted: swell.reverse()
    }

    // Runs once the owner has answered the request (the next turn of the
    // event loop): the thumb goes where `checked` now says.
    Timer {
        id: afterRequest
        interval: 0
        onTriggered: control.settle()
    }

    SwitchVisual {
        id: visual
        objectName: "switchVisual"
        anchors.fill: parent
        SurfaceScope.level: control.surfaceLevel
        toggle: travel.value
        press: swell.curvedValue
        position: control.position
        pressLightens: control.enabled
        lens: control.glassLens
        shadowColor: Theme.role("shadow")
        trackOff: control.enabled ? Theme.role("surfaceContainerHighest") : Theme.withOpacity(Theme.role("surfaceContainerHighest"), 0.12)
        trackOn: control.enabled ? Theme.primary : Theme.withOpacity(Theme.onSurface, 0.12)
        thumbOff: control.enabled ? Theme.outline : Theme.withOpacity(Theme.onSurface, 0.38)
        thumbOn: control.enabled ? Theme.onPrimary : Theme.surface
    }

    // The pressed thumb's shadow around it, or the lens carrying it.
    SurfaceShadow {
        objectName: "thumbShadow"
        x: visual.thumbRect.x
        y: visual.thumbRect.y
        width: visual.thumbRect.width
        height: visual.thumbRect.height
        radius: height / 2
        visible: !control.glassLens && control.pressValue > 0
        shadows: visual.pressShadows
    }
    LiquidGlass {
        objectName: "thumbLens"
        x: visual.thumbRect.x
        y: visual.thumbRect.y
        width: visual.thumbRect.width
        height: visual.thumbRect.height
        radius: height / 2
        visible: control.glassLens && control.pressValue > 0
        style: LiquidGlassStyles.lens.scale(control.pressValue)
        shadows: visual.pressShadows
    }

    SuperellipseShape {
        x: visual.trackRect.x - 3
        y: visual.trackRect.y - 3
        width: visual.trackRect.width + 6
        height: visual.trackRect.height + 6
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
        cursorShape: Qt.PointingHandCursor
        property real lastX: 0
        property real pressX: 0
        onPressed: mouse => {
            pressX = mouse.x;
            lastX = mouse.x;
            control.handlePress();
        }
        onPositionChanged: mouse => {
            if (!control.dragging) {
                if (Math.abs(mouse.x - pressX) < Qt.styleHints.startDragDistance)
                    return;
                control.dragging = true;
                control.linear = true;
                travel.stop();
            }
            const delta = (mouse.x - lastX) * (control.rightToLeft ? -1 : 1);
            lastX = mouse.x;
            travel.value = Math.max(0, Math.min(1, travel.value + delta / 20));
        }
        onReleased: control.handleRelease()
        onCanceled: control.handleCancel()
    }
}
