import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Common

// The header of a record table (any RecordTable: the connection tables'
// today): one label per column on the raised surface, the sort column's
// label with its arrow; a tap on a sortable label cycles its sort. Between two resizable columns a handle drags the
// border (the widths are saved when the drag ends) and a double click
// resets every column of the table.
Item {
    id: header

    required property RecordTable table
    readonly property int count: table.columnCount
    // The columns and handles, converted for the engine once per layout.
    readonly property var columns: table.columns
    readonly property var borders: table.borders

    x: 8
    width: table.width - 2 * x
    height: table.headerHeight

    SuperellipseShape {
        anchors.fill: parent
        radius: header.table.headerRadius
        color: (Theme.surface, Theme.surfaceColor(SurfaceScope.raisedLevel))
    }

    // By count, so that a drag's relayout keeps the cells and handles.
    Repeater {
        model: header.count
        // Delegates reach the view around them (6.4 lints them unbound).
        // qmllint disable unqualified
        delegate: Item {
            id: cell

            required property int index
            readonly property var column: header.columns[index] || ({})
            readonly property bool sortable: column.sortable === true
            readonly property bool sorted: sortable && header.table.sortColumn === column.id
            readonly property color labelColor: sorted ? Theme.onSurface : Theme.onSurfaceVariant

            objectName: "header_" + (column.id || "")
            x: column.x || 0
            width: column.width || 0
            height: header.height
            clip: true
            activeFocusOnTab: sortable
            Accessible.role: Accessible.ColumnHeader
            Accessible.name: column.title || ""
            Accessible.onPressAction: if (sortable) header.table.tapColumn(column.id)
            Accessible.ignored: !visible
            Keys.onSpacePressed: if (sortable) header.table.tapColumn(column.id)

            Rectangle {
                anchors.fill: parent
                radius: header.table.headerRadius
                color: Theme.onSurface
                opacity: tap.pressed ? 0.1 : hover.hovered && cell.sortable ? 0.05 : 0
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: cell.column.alignEnd ? cell.width - width - 8 : 8
                spacing: 2
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, Math.max(0, cell.width - 16 - (cell.sorted ? 14 : 0)))
                    text: cell.column.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: cell.labelColor
                    AppText.style: AppText.Caption1
                    AppText.emphasized: true
                }
                GlyphIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: cell.sorted
                    glyph: header.table.sortDescending ? "arrowDown" : "arrowUp"
                    size: 12
                    color: cell.labelColor
                }
            }
            HoverHandler {
                id: hover
                cursorShape: cell.sortable ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
            TapHandler {
                id: tap
                enabled: cell.sortable
                onTapped: header.table.tapColumn(cell.column.id)
            }
        }
        // qmllint enable unqualified
    }

    Repeater {
        model: header.borders.length
        // Delegates reach the view around them (6.4 lints them unbound).
        // qmllint disable unqualified
        delegate: MouseArea {
            id: handle

            required property int index
            readonly property var border: header.borders[index] || ({})
            readonly property var before: header.columns[border.column] || ({})
            property real lastX: 0

            objectName: "resize_" + (before.id || "")
            x: (border.offset || 0) - width / 2
            width: 12
            height: header.height
            cursorShape: Qt.SplitHCursor
            preventStealing: true
            hoverEnabled: true
            Accessible.role: Accessible.Separator
            Accessible.ignored: !visible
            // The border after a column, named by that column: a drag
            // resizes it, a double click resets the table.
            Accessible.name: before.title || ""

            onPressed: mouse => lastX = mapToItem(header, mouse.x, 0).x
            onPositionChanged: mouse => {
                const at = mapToItem(header, mouse.x, 0).x;
                header.table.resizeColumn(border.column, at - lastX);
                lastX = at;
            }
            onReleased: header.table.saveColumnWidths()
            onDoubleClicked: header.table.resetColumnWidths()

            Rectangle {
                anchors.centerIn: parent
                width: 2
                height: parent.height / 2
                radius: 1
                color: Theme.outlineVariant
                opacity: handle.containsMouse || handle.pressed ? 1 : 0
            }
        }
        // qmllint enable unqualified
    }
}
