import QtQuick
import Veltrin.Kit

// A page opened where a sheet could have been (`Sheets.showExtend` on the
// phone layout or forced full): the body told it is shown as a page.
Item {
    id: root

    property Component body

    Loader {
        anchors.fill: parent
        SheetProvider.sheetType: SheetProvider.Page
        sourceComponent: root.body
    }
}
