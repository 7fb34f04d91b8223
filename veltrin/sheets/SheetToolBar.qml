import QtQuick
import Veltrin.Kit
import Veltrin.Sheets

// The bar a page shown in a sheet has for its app bar: the drag handle (or
// a 10-high gap), the page's bar, a 10-high gap. With the handle, a drag
// starting anywhere on the bar, its gaps included, moves the sheet rather
// than the content beneath; without it, taps in the gaps fall through.
Item {
    id: root

    property bool showDragHandle: true
    default property alias content: bar.data

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    SheetDragArea {
        objectName: "sheetToolBarDrag"
        anchors.fill: parent
        visible: root.showDragHandle
        model: SheetOverhangScope.overhang
    }

    Column {
        id: column
        width: parent.width

        SheetDragHandle {
            width: parent.width
            visible: root.showDragHandle
        }
        Item {
            width: 1
            height: 10
            visible: !root.showDragHandle
        }
        Item {
            id: bar
            width: parent.width
            implicitHeight: childrenRect.height
            height: implicitHeight
        }
        Item {
            width: 1
            height: 10
        }
    }
}
