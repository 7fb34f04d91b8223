import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Sheets

// A form sheet on its route: a centred frosted card (at most 440 wide and
// 720 high, 40 from the window's edges and the keyboard) over a veiled
// scrim, popping in with the alert dialog's motion. A scrim tap runs the
// dismiss step a form installed, else closes.
Item {
    id: root

    property FormSheetRoute route
    readonly property real popIn: route ? route.popIn : 1
    readonly property color scrim: route ? route.barrierColor : "transparent"
    readonly property real inset: 40
    readonly property real keyboard: KeyboardInsetScope.inset

    LiquidGlassVeil {
        anchors.fill: parent
        color: Qt.rgba(root.scrim.r, root.scrim.g, root.scrim.b, root.scrim.a * root.popIn)

        MouseArea {
            objectName: "sheetBarrier"
            anchors.fill: parent
            onClicked: root.route.dismissSheet()
            Accessible.role: Accessible.Button
            Accessible.name: root.route ? root.route.barrierLabel : ""
            Accessible.onPressAction: root.route.dismissSheet()
            Accessible.ignored: !visible
        }

        LiquidGlassFade {
            anchors.fill: parent
            value: root.popIn

            Item {
                id: card
                objectName: "formSheetCard"
                readonly property real roomWidth: Math.max(0, root.width - 2 * root.inset)
                readonly property real roomHeight: Math.max(0, root.height - 2 * root.inset - root.keyboard)
                readonly property Item form: body.item as Item
                x: (root.width - width) / 2
                y: root.inset + (roomHeight - height) / 2
                width: Math.min(440, roomWidth)
                height: Math.min(form ? form.implicitHeight : 0, Math.min(720, roomHeight))
                scale: root.route ? root.route.scale : 1
                ElevatedSurface.active: true

                // Taps on the card never reach the scrim (nothing for a
                // screen reader: the card's own controls are named).
                MouseArea {
                    anchors.fill: parent
                    Accessible.ignored: true
                }

                FrostedSheet {
                    anchors.fill: parent
                    radius: 34
                    color: root.route && root.route.backgroundColor.a > 0 ? root.route.backgroundColor
                                                                           : Theme.surfaceColor(SurfaceScope.Page, true)
                }

                Item {
                    objectName: "sheetContent"
                    anchors.fill: parent
                    clip: true
                    // The card already stands above the keyboard.
                    KeyboardInsetScope.inset: 0
                    KeyboardInsetScope.padding: 0
                    SheetProvider.sheetType: SheetProvider.FormSheet
                    SheetDismissScope.handlerSlot: root.route ? root.route.dismissHandler : null

                    // The form is limited to the card: one taller than the
                    // room scrolls its own body and keeps its foot in view.
                    Loader {
                        id: body
                        width: parent.width
                        height: parent.height
                        sourceComponent: root.route ? root.route.body : null
                    }
                }
            }
        }
    }
}
