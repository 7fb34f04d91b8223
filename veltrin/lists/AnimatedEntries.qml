import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Lists

// A vertical stack of keyed rows that animates additions and removals by
// itself: `model` is the rows' keys (texts, unique), `delegate` makes a
// row (it reads `entryKey`). A new row opens downwards from its top over
// 300 ms and fades in over the last half; a removed one fades out over the
// first half and collapses where it stood, taking no input; a row added
// back while it leaves turns round. With `positions`, each row is told its
// place in the group (leaving rows keep theirs).
// Only the rows in view exist (the span of the page's scroll view, else
// the window, that falls on the stack): the list is a window onto the
// stack, placed over that span and scrolled by as much; rows come and go
// one by one, so the others keep their delegates.
Item {
    id: entries

    property var model: []
    property Component delegate: null
    property bool positions: true
    readonly property alias shown: stack.shown

    implicitHeight: rows.contentHeight
    height: implicitHeight

    EntryStack {
        id: stack
        keys: entries.model
        duration: Motion.duration(300)
    }
    VisibleSpan {
        id: span
    }
    ListView {
        id: rows
        readonly property real windowTop: Math.max(0, Math.min(span.spanTop, contentHeight - 1))
        readonly property real windowBottom: Math.min(span.spanBottom, contentHeight)
        width: entries.width
        y: windowTop
        // At least a pixel: the list then builds a row to estimate from.
        height: Math.max(1, windowBottom - windowTop)
        contentY: originY + windowTop
        interactive: false
        cacheBuffer: 0
        // No current row: the list would keep it built out of view (and a
        // new model makes the first row current).
        currentIndex: -1
        onCurrentIndexChanged: if (currentIndex >= 0) currentIndex = -1
        boundsBehavior: Flickable.StopAtBounds
        model: stack.model
        // Each row carries the stack (a delegate reaches nothing outside its
        // model data under qmllint in Qt 6.4); the stack's parent is the view.
        delegate: Item {
            id: slot
            required property string key
            required property var stack
            readonly property var view: stack.parent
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
