import QtQuick
import Veltrin.Ui

// An action of a dialog: a pill with its text; the primary one filled in
// the primary colour (the error colour when destructive). Disabled without
// a handler or while `enabled` is off.
Item {
    id: button

    property string text
    property bool primary: false
    property bool destructive: false
    property var tapped: null
    readonly property bool actionable: enabled && typeof tapped === "function"

    function activate() {
        if (!actionable)
            return;
        const call = tapped;
        call();
    }

    implicitWidth: Math.max(88, label.implicitWidth + 40)
    implicitHeight: 44
    activeFocusOnTab: actionable
    opacity: actionable ? 1 : 0.38

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: button.activate()
    Keys.onReturnPressed: button.activate()

    SuperellipseShape {
        anchors.fill: parent
        radius: height / 2
        color: button.primary ? (button.destructive ? Theme.error : Theme.primary)
                              : Theme.withOpacity(Theme.onSurface, area.pressed ? 0.16 : 0.08)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        color: button.primary ? (button.destructive ? Theme.role("onError") : Theme.onPrimary)
                              : (button.destructive ? Theme.error : Theme.onSurface)
        AppText.style: AppText.Body
        AppText.emphasized: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.actionable
        onClicked: button.activate()
    }
}
