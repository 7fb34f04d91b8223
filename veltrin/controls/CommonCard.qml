import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Controls

// The pressable card: its whole face is the button. Looks: `error` (the
// error container), `selected` with `selectedFill` (filled with primary) or
// with `selectedStroke` (a 1 px primary outline inside), otherwise the
// raised surface level. With the glass effect on (and not error or filled)
// the card is frosted: inside another frosted card it takes that frost's
// fill, with `glass` it is a frost pane of its colour (its content then
// frosts nested cards the same way), else its colour at 0.45 (ultra) or
// 0.6 of its alpha. `inert` cards ignore presses but keep the enabled
// colours; without `activated` a card is not pressable. The focus ring
// (2 px, in the error colour on an error card) shows only after a
// keyboard move; `arrowIntoChildren` lets the right arrow move focus into
// the card's inner controls. Content reads `foregroundColor` and
// `iconColor`.
Item {
    id: card

    property bool glass: true
    property bool inert: false
    property bool arrowIntoChildren: false
    property bool selected: false
    property bool selectedFill: false
    property bool selectedStroke: false
    property bool error: false
    property var activated: null
    property real radius: 16
    property real padding: 0
    property string name
    default property alias content: body.data

    readonly property bool pressable: !inert && typeof activated === "function"
    readonly property bool pressed: area.pressed
    readonly property int surfaceLevel: SurfaceScope.raisedLevel
    readonly property bool filled: selected && selectedFill
    readonly property color backgroundColor: error ? Theme.role("errorContainer") : filled ? Theme.primary : (Theme.surface, Theme.surfaceColor(surfaceLevel))
    readonly property color foregroundColor: error ? Theme.role("onErrorContainer") : filled ? Theme.onPrimary : Theme.onSurfaceVariant
    readonly property color iconColor: error ? foregroundColor : filled ? Theme.onPrimary : Theme.primary

    readonly property bool glassLook: LiquidGlassScope.of && !error && !filled
    readonly property bool frostedInside: glassLook && FrostScope.present
    readonly property bool glassPane: glassLook && !frostedInside && glass
    readonly property real frostFactor: LiquidGlassScope.qualityOf === LiquidGlassQuality.Ultra ? 0.45 : 0.6
    // (The frost's colour and fill are read here, not through fillOf, so
    // that the colour follows them.)
    readonly property color fillColor: {
        if (!glassLook)
            return backgroundColor;
        if (frostedInside)
            return Qt.colorEqual(FrostScope.frostColor, backgroundColor) ? "transparent" : Qt.rgba(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a * FrostScope.frostFill);
        if (glassPane)
            return "transparent";
        return Qt.rgba(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a * frostFactor);
    }
    readonly property bool ringShown: activeFocus && FocusMovedByKey.moved

    function activate() {
        if (!pressable)
            return;
        const call = activated;
        call();
    }

    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding
    activeFocusOnTab: pressable

    Accessible.role: Accessible.Button
    Accessible.name: card.name
    Accessible.selectable: card.selected
    Accessible.selected: card.selected
    Accessible.onPressAction: card.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: card.activate()
    Keys.onReturnPressed: card.activate()
    Keys.onRightPressed: event => {
        event.accepted = false;
        if (!card.arrowIntoChildren)
            return;
        const next = card.nextItemInFocusChain(true);
        if (next && next !== card) {
            next.forceActiveFocus(Qt.TabFocusReason);
            event.accepted = true;
        }
    }

    SuperellipseShape {
        id: face
        anchors.fill: parent
        radius: card.radius
        visible: !card.glassPane
        color: card.fillColor
        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }

    LiquidGlass {
        id: pane
        anchors.fill: parent
        visible: card.glassPane
        radius: card.radius
        style: LiquidGlassStyles.frost(card.backgroundColor, LiquidGlassScope.qualityOf)
        pressed: card.pressed
    }

    // The press and hover overlay of a filled button.
    SuperellipseShape {
        anchors.fill: parent
        radius: card.radius
        color: Theme.withOpacity(card.foregroundColor, area.pressed ? 0.1 : area.containsMouse ? 0.08 : 0)
        visible: card.pressable
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: card.pressable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.activate()
    }

    // On a frost pane the content stands in the pane's frost, so cards
    // inside frost the same way instead of painting panes of their own.
    Item {
        id: frostHolder
        anchors.fill: parent
        FrostScope.color: card.backgroundColor
        FrostScope.fill: card.frostFactor
    }

    Item {
        id: body
        parent: card.glassPane ? frostHolder : card
        x: card.padding
        y: card.padding
        width: Math.max(0, card.width - 2 * card.padding)
        height: Math.max(0, card.height - 2 * card.padding)
        SurfaceScope.level: card.surfaceLevel
    }

    SuperellipseShape {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        visible: card.ringShown || (card.selected && card.selectedStroke)
        borderColor: card.ringShown ? (card.error ? Theme.role("error") : Theme.components.focusRingColor) : Theme.primary
        borderWidth: card.ringShown ? Theme.components.focusRingWidth : 1
        borderAlign: -1
    }
}
