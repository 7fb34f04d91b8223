import QtQuick
import Veltrin.Controls

// The app switch centred in a 52 x 32 slot it may overflow: controlled,
// `changed(value)` asks for the other value.
Item {
    id: slot

    property bool value: false
    property var changed: null
    property string semanticLabel: ""

    implicitWidth: 52
    implicitHeight: 32

    AppSwitch {
        id: control
        objectName: "dashboardSwitch"
        anchors.centerIn: parent
        checked: slot.value
        name: slot.semanticLabel
        enabled: typeof slot.changed === "function"
        onToggled: value => {
            const call = slot.changed;
            call(value);
        }
    }
}
