import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// A standard button in an elastic press: a text, outlined or filled pill
// with a label, optionally tinted (the error colour of "Clear data"). It
// swells by 16 px while pressed and leans after the pointer's travel since
// the press, and by 0.4 of that under a mouse; no ripple, no pressed
// overlay (the press is the feedback).
ElasticPress {
    id: button

    enum Kind {
        Text,
        Outlined,
        Filled
    }

    property string text
    property int kind: ElasticButton.Kind.Text
    property color tint: Theme.primary
    property bool compact: false
    signal clicked

    pressEnabled: enabled
    pullFromEdges: false
    grow: 16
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

    // The pill swells under a mouse (told by the pointer area's hover
    // above it).
    ElasticHover {
        width: button.width
        height: button.height
        hovered: hover.hovered
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: button.kind === ElasticButton.Kind.Filled ? button.tint : (hover.hovered || button.activeFocus ? Theme.withOpacity(button.tint, 0.08) : "transparent")
            border.width: button.kind === ElasticButton.Kind.Outlined ? 1 : 0
            border.color: Theme.outline
        }
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        color: button.kind === ElasticButton.Kind.Filled ? Theme.onPrimary : button.tint
        AppText.style: AppText.Subheadline
        AppText.emphasized: true
    }

    MouseArea {
        width: button.width
        height: button.height
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
        HoverHandler {
            id: hover
        }
    }
}
