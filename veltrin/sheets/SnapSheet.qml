import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Scrolling
import Veltrin.Sheets

// A snap sheet's view on its route: the barrier (its colour fades in with
// the presentation; a tap runs the route's dismissal) and the viewport that
// places the frosted sheet and its content. The content finds the sheet
// through its scopes: the sheet kind, the footer lift, the dismiss slot and
// the scroll positions its lists share gestures with.
Item {
    id: root

    property SnapSheetRoute route

    MouseArea {
        objectName: "sheetBarrier"
        anchors.fill: parent
        enabled: root.route !== null
        onClicked: root.route.dismiss()
        Accessible.role: Accessible.Button
        Accessible.name: root.route ? root.route.barrierLabel : ""
        Accessible.onPressAction: root.route.dismiss()
        Accessible.ignored: !visible

        Rectangle {
            anchors.fill: parent
            visible: color.a > 0
            color: root.route ? root.route.barrierColor : "transparent"
            opacity: root.route ? root.route.animation.value : 0
        }
    }

    SheetViewport {
        id: viewport
        objectName: "sheetViewport"
        anchors.fill: parent
        route: root.route
        keyboard: KeyboardInsetScope.inset
        sheet: surface
        content: holder
        naturalHeight: body.item ? (body.item as Item).implicitHeight : 0

        Item {
            id: surface
            objectName: "sheetSurface"
            ElevatedSurface.active: true

            FrostedSheet {
                anchors.fill: parent
                color: Theme.surfaceColor(SurfaceScope.Page, true)
                radius: 28
            }

            Item {
                id: holder
                objectName: "sheetContent"
                // The sheet itself rides above the keyboard: its content
                // sees none (text fields do not pad themselves again).
                KeyboardInsetScope.inset: 0
                KeyboardInsetScope.padding: 0
                SheetProvider.sheetType: SheetProvider.BottomSheet
                SheetOverhangScope.overhang: root.route ? root.route.model : null
                SheetOverhangScope.fitsContent: root.route ? root.route.fitsContent : false
                SheetDismissScope.handlerSlot: root.route ? root.route.dismissHandler : null
                PrimaryScroll.source: root.route ? root.route.scrollSource : null

                Loader {
                    id: body
                    anchors.fill: parent
                    sourceComponent: root.route ? root.route.body : null
                }
            }
        }
    }
}
