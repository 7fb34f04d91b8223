import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Kit
import Veltrin.Sheets

// A modal side sheet on its route: the scrim (its colour eased in with the
// route; a tap closes) and the full-height panel sliding in from the right
// edge, about two fifths of the window wide. Taps on the panel never reach
// the scrim.
Item {
    id: root

    property ModalSideSheetRoute route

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
            opacity: root.route ? root.route.barrierOpacity : 0
        }
    }

    Item {
        id: panel
        objectName: "sideSheetPanel"
        width: root.route ? Math.min(root.route.widthFor(root.width), root.width) : 0
        height: root.height
        x: root.width - width * (root.route ? root.route.progress : 0)
        ElevatedSurface.active: true

        // Taps on the panel stay off the barrier; nothing to announce.
        MouseArea {
            anchors.fill: parent
            Accessible.ignored: true
        }

        FrostedSheet {
            anchors.fill: parent
            color: root.route && root.route.backgroundColor.a > 0 ? root.route.backgroundColor
                                                                   : Theme.surfaceColor(SurfaceScope.Page, true)
        }

        Item {
            objectName: "sheetContent"
            anchors.fill: parent
            SheetProvider.sheetType: SheetProvider.SideSheet

            Loader {
                anchors.fill: parent
                sourceComponent: root.route ? root.route.body : null
            }
        }
    }
}
