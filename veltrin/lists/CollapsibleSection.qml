import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Lists

// A titled group whose header folds and unfolds the rows below it. While
// it moves (240 ms: ease-out cubic unfolding, ease-in cubic folding; a
// toggle mid-way turns it round), only the rows that fit the window are
// made: they pour out of the header and fade in from the middle outwards.
// A section that cannot fold shows every row and its header takes no
// input. `delegate` makes a row from its `entryIndex`.
Column {
    id: section

    property string title
    property int count: 0
    property Component delegate: null
    property bool canFold: true
    property bool startsUnfolded: false
    property bool expanded: startsUnfolded
    readonly property bool open: expanded || !canFold
    readonly property real windowHeight: Window.window ? Window.window.height : 900
    readonly property real size: EntryMath.unfoldCurve(fold.value, fold.reversing)
    readonly property bool moving: fold.running
    // The rows the body offers: while it moves at most those that fit the
    // window, at rest the whole list (built as they come into view).
    readonly property int builtCount: moving ? EntryMath.unfoldingCount(windowHeight, count) : (fold.value >= 1 ? count : 0)
    // (A flag of its own, so the list's model is set only when it changes.)
    readonly property bool rowsShown: moving || fold.value > 0
    readonly property var entries: Array.from({ length: count }, (_, i) => ({ index: i, section: section }))

    function toggle() {
        if (!canFold)
            return;
        expanded = !expanded;
    }
    onOpenChanged: open ? fold.forward() : fold.reverse()

    Controller {
        id: fold
        duration: 240
        value: section.open ? 1 : 0
        Component.onCompleted: value = section.open ? 1 : 0
    }

    Item {
        id: header
        objectName: "sectionHeader"
        width: section.width
        height: headerRow.height + 12 + 16
        activeFocusOnTab: section.canFold
        Accessible.role: Accessible.Button
        Accessible.name: section.title
        Accessible.checkable: section.canFold
        Accessible.checked: section.expanded
        Accessible.onPressAction: section.toggle()
        Accessible.ignored: !visible
        Keys.onSpacePressed: section.toggle()
        Keys.onReturnPressed: section.toggle()
        Keys.onEnterPressed: section.toggle()

        MouseArea {
            anchors.fill: parent
            enabled: section.canFold
            cursorShape: section.canFold ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: section.toggle()
        }
        SuperellipseShape {
            x: 8
            y: 12
            width: parent.width - 16
            height: headerRow.height + 16
            radius: 16
            color: "transparent"
            borderColor: section.canFold && header.activeFocus && FocusMovedByKey.moved ? Theme.primary : "transparent"
            borderWidth: 2
        }
        Row {
            id: headerRow
            x: 16
            y: 20
            width: parent.width - 32
            spacing: 8
            Text {
                width: Math.min(implicitWidth, headerRow.width - chevronIcon.width - 8)
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.StyledText
                elide: Text.ElideRight
                maximumLineCount: 1
                text: section.escaped(section.title) + "<font color=\"" + Theme.hex(Theme.onSurfaceVariant) + "\"> ("
                      + section.count + ")</font>"
                color: Theme.onSurface
                AppText.style: AppText.Headline
            }
            GlyphIcon {
                id: chevronIcon
                anchors.verticalCenter: parent.verticalCenter
                glyph: EntryMath.chevron()
                size: 20
                color: Theme.onSurfaceVariant
                rotation: (-0.25 + 0.25 * section.size) * 360
                Accessible.ignored: true
            }
        }
    }

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }

    // The rows are one list that builds only the rows in view (the span of
    // the page's scroll view, else the window, that falls on the body):
    // the list is a window onto the body, placed over that span and
    // scrolled by as much, so every row stands where the whole list would
    // put it. At rest the body is the whole list's extent (rows not built
    // are estimated); while it moves, the rows in view pour out of the
    // header and the body is their extent times the curve. The rows stay
    // the same delegates from the unfold through the rest that follows.
    Item {
        id: body
        objectName: "sectionBody"
        width: section.width
        readonly property real inView: Math.max(1, Math.min(rows.contentHeight, span.spanBottom))
        height: section.moving ? inView * section.size : (fold.value >= 1 ? rows.contentHeight : 0)
        clip: section.moving
        visible: height > 0

        VisibleSpan {
            id: span
        }
        ListView {
            id: rows
            objectName: "sectionRows"
            readonly property real windowTop: section.moving ? 0 : Math.max(0, Math.min(span.spanTop, contentHeight - 1))
            readonly property real windowBottom: section.moving ? body.inView : Math.min(span.spanBottom, contentHeight)
            width: parent.width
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
            // Each row carries the section (a delegate reaches nothing
            // outside its model data under qmllint in Qt 6.4).
            model: section.rowsShown ? section.entries : []
            delegate: Item {
                id: entry
                required property var modelData
                readonly property var section: modelData.section
                readonly property int entryIndex: modelData.index
                readonly property real visibleCount: EntryMath.visibleCount(section.windowHeight, section.count)
                objectName: "entry:" + entryIndex
                width: section.width
                height: rowLoader.implicitHeight
                opacity: section.moving ? EntryMath.unfoldOpacity(visibleCount, entryIndex, section.size) : 1
                ItemPositionProvider.position: BuildContextExtension.itemPosition(entryIndex, section.count)
                transform: Translate {
                    y: entry.section.moving ? EntryMath.unfoldOffset(entry.entryIndex, entry.section.size) * entry.height : 0
                }
                Loader {
                    id: rowLoader
                    width: parent.width
                    sourceComponent: entry.section.delegate
                    readonly property int entryIndex: entry.entryIndex
                }
            }
        }
    }
}
