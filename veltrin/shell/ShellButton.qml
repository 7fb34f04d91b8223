import QtQuick
import Veltrin.Shell
import Veltrin.Ui

// The shell's buttons until the kit has its own: a text, outlined or filled
// pill with a label, optionally tinted (the error colour of "Clear data").
Item {
    id: button

    enum Kind {
        Text,
        Outlined,
        Filled
    }

    property string text
    property int kind: ShellButton.Kind.Text
    property color tint: Theme.primary
    property bool compact: false
    signal clicked

    implicitWidth: label.implicitWidth + (compact ? 24 : 40)
    implicitHeight: compact ? 32 : 40
    opacity: enabled ? 1 : 0.38
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.clicked()
    Accessible.ignored: !visible
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSpacePressed: clicked()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: button.kind === ShellButton.Kind.Filled ? button.tint : (area.containsMouse || button.activeFocus ? Theme.withOpacity(button.tint, 0.08) : "transparent")
        border.width: button.kind === ShellButton.Kind.Outlined ? 1 : 0
        border.color: Theme.outline
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        color: button.kind === ShellButton.Kind.Filled ? Theme.onPrimary : button.tint
        AppText.style: AppText.Subheadline
        AppText.emphasized: true
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
