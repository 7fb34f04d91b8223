import QtQuick
import Veltrin.Kit

// Keeps its content (a sheet's footer) on screen while a snap sheet is
// pulled below its smallest stop: raised by the sheet's lift (nothing in a
// side or form sheet).
Item {
    id: root

    default property alias content: holder.data
    readonly property real lift: {
        const overhang = SheetOverhangScope.overhang;
        return overhang ? overhang.lift : 0;
    }

    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        objectName: "liftedFooter"
        width: parent.width
        height: parent.height
        transform: Translate { y: -root.lift }
    }
}
