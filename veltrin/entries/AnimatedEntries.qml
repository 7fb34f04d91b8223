import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Entries

// A vertical stack of keyed rows that animates additions and removals by
// itself: `model` is the rows' keys (texts, unique), `delegate` makes a
// row (it reads `entryKey`). A new row opens downwards from its top over
// 300 ms and fades in over the last half; a removed one fades out over the
// first half and collapses where it stood, taking no input; a row added
// back while it leaves turns round. With `positions`, each row is told its
// place in the group (leaving rows keep theirs).
Column {
    id: entries

    property var model: []
    property Component delegate: null
    property bool positions: true
    readonly property alias shown: stack.shown

    EntryStack {
        id: stack
        keys: entries.model
        duration: Motion.duration(300)
    }
    // Each row carries the stack and the view (a delegate reaches nothing
    // outside its model data under qmllint in Qt 6.4).
    Repeater {
        model: Array.from(stack.shown, key => ({ key: key, stack: stack, view: entries }))
        delegate: Item {
            id: slot
            required property var modelData
            readonly property var stack: modelData.stack
            readonly property var view: modelData.view
            readonly property string key: modelData.key
            readonly property real value: (stack.revision, stack.valueOf(key))
            readonly property bool leaving: (stack.revision, stack.leavingOf(key))

            objectName: "entry:" + key
            width: view.width
            height: Math.round(row.implicitHeight * EntryMath.heightFactor(value) * 1000) / 1000
            clip: value < 1
            opacity: EntryMath.opacity(value)
            enabled: !leaving
            ItemPositionProvider.position: view.positions ? (stack.revision, stack.positionOf(key)) : -1

            Loader {
                id: row
                width: parent.width
                sourceComponent: slot.view.delegate
                readonly property string entryKey: slot.key
            }
        }
    }
}
