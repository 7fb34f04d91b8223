import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Dashboard

// The table card's header: one label per column on the block colour, the
// sort column's with its arrow; a tap cycles that column's sort. A handle
// between two columns drags the border (saved when the drag ends); a
// double click resets the table's widths.
Item {
    id: header

    required property ConnectionsTableState table
    readonly property var columns: table.columns
    readonly property var borders: table.borders

    SuperellipseShape {
        anchors.fill: parent
        radius: 12
        color: DashboardStyle.block
    }

    // By count, so that a drag's relayout keeps the cells and handles.
    Repeater {
        model: header.table.columnCount
        // qmllint disable unqualified
        delegate: Item {
            id: cell

            required property int index
            readonly property var column: header.columns[index] || ({})
            readonly property bool sorted: header.table.sortColumn === column.id

            objectName: "header_" + (column.id || "")
            x: column.x || 0
            width: column.width || 0
            height: header.height
            clip: true
            activeFocusOnTab: true
            Accessible.role: Accessible.ColumnHeader
            Accessible.name: column.title || ""
            Accessible.onPressAction: header.table.tapColumn(column.id)
            Accessible.ignored: !visible
            Keys.onSpacePressed: header.table.tapColumn(column.id)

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
                    // A label shrinks (to three quarters) before it is cut.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.floor(font.pixelSize * 0.75)
                    color: Theme.onSurfaceVariant
                    AppText.style: AppText.Caption1
                    AppText.emphasized: true
                }
                GlyphIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: cell.sorted
                    glyph: header.table.sortDescending ? "arrowDown" : "arrowUp"
                    size: 12
                    color: Theme.onSurfaceVariant
                }
            }
            TapHandler {
                onTapped: header.table.tapColumn(cell.column.id)
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
        // qmllint enable unqualified
    }

    Repeater {
        model: header.borders.length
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
            Accessible.name: before.title || ""
            Accessible.ignored: !visible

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
