import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Glass
import Veltrin.Views.Dashboard

// The page's one view of a card kind, made when the kind is first placed
// and kept for the page's life (the page moves and sizes it). While the
// page edits, the same view stands in the editor: its presence (the room
// it takes, its fade and growth), its sway, its lift while dragged, its
// remove button; its own controls do not react and a long press drags it.
Loader {
    id: slot

    required property string kind
    // The page: its `editing`, `editorState`, `dragKind`, `liftT`,
    // `swayValue`, `swayOn`, `roomShare`, `tableMode` and its drag and
    // reveal functions.
    property var host: null
    // The item the drag's positions are measured in (the cards' column).
    property Item column: null
    // Set once the kind is first placed: a kind never shown costs neither
    // its start nor its memory.
    property bool made: false

    readonly property bool editing: host !== null && host.editing
    readonly property var editor: host !== null ? host.editorState : null
    readonly property var editorCards: editing ? editor.cards : []
    readonly property var editorLeaving: editing ? editor.leaving : []
    readonly property var editorArriving: editing ? editor.arriving : []
    readonly property int editIndex: editorCards.indexOf(kind)
    readonly property bool leaving: editIndex >= 0 && editorLeaving.indexOf(kind) >= 0
    readonly property bool arriving: editIndex >= 0 && editorArriving.indexOf(kind) >= 0
    readonly property bool dragged: host !== null && host.dragKind === kind
    readonly property var card: item
    readonly property real cardHeight: card ? card.implicitHeight : 0
    readonly property real roomShare: 13 / 23
    // The room opens with the ease-out cubic and closes with the ease-in
    // cubic; the card fades and grows from 92 % in the rest of the time.
    readonly property real room: Curves.easeInterval(0, roomShare, presence.reversing ? Curves.EaseInCubic
                                                                                      : Curves.EaseOutCubic,
                                                     presence.value)
    readonly property real appear: Curves.easeInterval(roomShare, 1, Curves.EaseOutCubic, presence.value)
    // Neighbours never rock in step: 6, 7 or 5 rocks a sway cycle, 1.7
    // radians apart.
    readonly property bool swaying: editIndex >= 0 && !dragged && host.swayOn
    readonly property real phase: editIndex < 0 ? 0 : host.swayValue * 2 * Math.PI * [6, 7, 5][editIndex % 3]
                                                  + editIndex * 1.7
    readonly property real lift: dragged ? host.liftT : 0
    readonly property var entry: editor !== null ? editor.entryOf(kind) : ({})
    readonly property string label: entry.fixedLabel ? entry.fixedLabel : L10n.tr(slot.entry.labelKey)

    objectName: "card_" + kind
    visible: false
    active: made
    // A card that is not placed is kept but idle: it neither polls nor ticks.
    PageActivityScope.active: visible && parent !== null && parent.PageActivityScope.active
    source: DashboardCards.urlOf(kind)
    scale: editIndex >= 0 ? (0.92 + 0.08 * appear) * (1 + 0.03 * lift) : 1
    opacity: editIndex >= 0 ? appear : 1
    z: dragged ? 2 : 0
    transform: [
        Rotation {
            origin.x: slot.width / 2
            origin.y: slot.height / 2
            angle: slot.swaying ? Math.sin(slot.phase) * 0.7 : 0
        },
        Translate {
            y: slot.swaying ? Math.cos(slot.phase) * 1.25 : 0
        }
    ]

    onEditingChanged: presence.value = 1
    onLeavingChanged: {
        if (editIndex >= 0)
            leaving ? presence.reverse() : presence.forward();
    }
    onArrivingChanged: {
        if (!arriving || presence.running)
            return;
        if (presence.value >= 1)
            presence.value = 0;
        presence.forward();
    }
    onRoomChanged: {
        if (arriving && presence.running && !presence.reversing)
            host.reveal(slot);
    }

    // The connection stats kind shows its table in table mode.
    Binding {
        when: slot.kind === "connectionStats" && slot.item !== null
        target: slot.item
        property: "tableMode"
        value: slot.host !== null && slot.host.tableMode
    }
    Binding {
        when: slot.item !== null
        target: slot.item
        property: "enabled"
        value: !slot.editing
    }
    Controller {
        id: presence
        value: 1
        duration: Motion.duration(460)
        onCompleted: settled.restart()
        onDismissed: settled.restart()
    }
    // After the turn: a motion of no duration ends while its start is
    // still being handled.
    Timer {
        id: settled
        interval: 0
        onTriggered: {
            if (slot.editing)
                slot.editor.settle(slot.kind);
        }
    }
    SurfaceShadow {
        anchors.fill: parent
        visible: slot.dragged
        radius: 34
        shadows: DashboardStyle.e2
        opacity: slot.lift
        z: -1
    }
    MouseArea {
        objectName: "editCardArea"
        anchors.fill: parent
        z: 1
        visible: slot.editIndex >= 0
        enabled: visible && !slot.leaving
        preventStealing: slot.dragged
        Accessible.ignored: true
        onPressAndHold: mouse => slot.host.startDrag(slot, mapToItem(slot.column, mouse.x, mouse.y).y)
        onPositionChanged: mouse => {
            if (slot.dragged)
                slot.host.dragTo(mapToItem(slot.column, mouse.x, mouse.y).y);
        }
        onReleased: {
            if (slot.dragged)
                slot.host.endDrag();
        }
        onCanceled: {
            if (slot.dragged)
                slot.host.endDrag();
        }
    }
    DashboardRoundButton {
        objectName: "dashboardRemove_" + slot.kind
        z: 2
        x: slot.width - width - 14
        y: 14
        visible: slot.editIndex >= 0 && !slot.leaving && slot.editor.removable(slot.kind)
        glyph: "dashboardRemove"
        tooltip: L10n.tr("remove") + " " + slot.label
        background: Theme.errorContainer
        foreground: Theme.onErrorContainer
        activated: () => slot.editor.remove(slot.kind)
    }
}
