import QtQuick
import Veltrin.Ui
import Veltrin.Overlays

// One item of a menu level: a divider before an item that starts a section
// (never before the first), then its row. An item with children unfolds
// its level; any other runs its action through the menu's pick. The row
// that opened the level above is hidden under that level's header.
Column {
    id: entry

    property var view: null
    property int index: 0

    readonly property var menu: view ? view.menu : null
    readonly property var item: view && index < view.level.items.length ? view.level.items[index] : ({})
    readonly property bool hasChildren: !!(item.children && item.children.length > 0)
    readonly property var menuRow: row.menuRow
    readonly property alias rowItem: row

    opacity: view && index === view.openedIndex ? 0 : 1

    Item {
        visible: entry.index > 0 && !!entry.item.section && !(entry.view && entry.view.lazy)
        width: entry.width
        height: visible ? 17 : 0
        Rectangle {
            y: 8
            width: parent.width
            height: 1
            color: Theme.outlineVariant
        }
    }
    MenuRow {
        id: row
        width: entry.width
        item: entry.item
        rowIndex: entry.index
        action: !entry.menu ? null
                            : (entry.hasChildren ? (() => entry.menu.push(row, entry.index))
                                                 : (entry.item.action ? (() => entry.menu.select(entry.item.action))
                                                                      : null))
        opensOnHold: entry.hasChildren
        extent: entry.view ? entry.view.rowExtent : 44
        held: entry.view !== null && !entry.view.covered && entry.menu.heldRow === entry.index
    }
}
