import QtQuick
import Veltrin.Ui
import Veltrin.Glass

// An action button of the alert dialog: a pill 48 high with 16 px sides.
// The dialog styles its last action as the primary one (on-primary text on
// the primary colour; its background at half its alpha while pressed in a
// dark theme, 40 % in a light one) or, for a destructive dialog, as the
// destructive one (the destructive colour on the fill); the others are
// on-surface text on the fill, kept while pressed in a dark theme and at
// 40 % in a light one. The fill is the glass fill on glass, else the
// raised surface colour. `tapped` (a function) runs on a click, Enter or
// Space; without one the button is disabled.
Item {
    id: action

    property string text
    property var tapped: null
    property bool primary: false
    property bool destructive: false
    property color fill: LiquidGlassScope.of ? LiquidGlassStyles.glassFill
                                             : Theme.surfaceColor(SurfaceScope.raisedLevel)

    readonly property bool actionEnabled: typeof tapped === "function" && enabled
    readonly property bool pressed: mouse.pressed
    readonly property color foreground: !actionEnabled ? Theme.withOpacity(Theme.onSurface, 0.38)
                                                       : (primary ? Theme.onPrimary
                                                                  : (destructive ? Theme.destructive : Theme.onSurface))
    readonly property color base: primary ? Theme.primary : fill
    readonly property real pressedFactor: primary ? (Theme.dark ? 0.5 : 0.4) : (Theme.dark ? 1.0 : 0.4)
    readonly property color background: !actionEnabled ? fill
                                                       : (pressed ? Qt.rgba(base.r, base.g, base.b, base.a * pressedFactor)
                                                                  : base)

    implicitWidth: label.implicitWidth + 32
    implicitHeight: 48
    activeFocusOnTab: actionEnabled

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: action.trigger()
    Accessible.ignored: !visible

    function trigger() {
        const run = tapped;
        if (actionEnabled)
            run();
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            action.trigger();
            event.accepted = true;
        }
    }

    SuperellipseShape {
        anchors.fill: parent
        radius: height / 2
        color: action.background
    }

    // Focused, then pressed (nothing), then hovered.
    SuperellipseShape {
        anchors.fill: parent
        radius: height / 2
        visible: action.actionEnabled && (action.activeFocus || (!action.pressed && mouse.containsMouse))
        color: Theme.withOpacity(action.foreground, action.activeFocus ? 0.1 : 0.08)
    }

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, action.width - 32)
        text: action.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        color: action.foreground
        AppText.style: AppText.Body
        AppText.emphasized: action.primary
        font.weight: action.primary ? font.weight : Font.Medium
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: action.actionEnabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: action.trigger()
    }
}
