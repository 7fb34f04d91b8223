import QtQuick
import QtQuick.Controls.Basic
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// The application's round checkbox: controlled. It shows `value` as given
// and asks for the other value through `changed(value)` (a function); it
// never changes its own value. Without a handler it is disabled. The tap
// target is 48 px square, the circle 18 px; no autofocus.
CheckBox {
    id: box

    property bool value: false
    // Called with the asked value; none: disabled.
    property var changed: null
    required property string name

    readonly property bool actionable: typeof changed === "function"

    tristate: false
    enabled: actionable
    checked: value
    focusPolicy: Qt.StrongFocus
    padding: 15
    implicitWidth: 48
    implicitHeight: 48
    Accessible.name: box.name
    // The state stays what the owner gives; a toggle only asks.
    nextCheckState: function () {
        const ask = box.changed;
        if (typeof ask === "function")
            ask(!box.value);
        return box.value ? Qt.Checked : Qt.Unchecked;
    }

    indicator: Rectangle {
        x: (box.width - width) / 2
        y: (box.height - height) / 2
        width: 18
        height: 18
        radius: 9
        color: box.value ? (box.enabled ? Theme.primary : Theme.withOpacity(Theme.onSurface, 0.38)) : "transparent"
        border.width: box.value ? 0 : 2
        border.color: box.enabled ? Theme.onSurfaceVariant : Theme.withOpacity(Theme.onSurface, 0.38)

        GlyphIcon {
            anchors.centerIn: parent
            visible: box.value
            glyph: "check"
            size: 14
            color: Theme.onPrimary
        }
    }
    contentItem: Item {}
    background: Rectangle {
        radius: 24
        color: Theme.withOpacity(Theme.onSurface, box.pressed ? 0.12 : 0.08)
        visible: box.enabled && (box.hovered || box.pressed || box.visualFocus)
    }
}
