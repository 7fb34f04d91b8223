import QtQuick
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Bind
import Veltrin.Views.Profiles

// The add menu of the profiles page: a plus button that opens, over its
// end, QR code, File, Link and (outside simple mode, in a section of its
// own) Custom, which stores a new custom profile and opens its editor.
CommonPopupBox {
    id: box

    required property ProfilesPage model

    signal linkRequested

    objectName: "addProfileMenu"
    placement: PopupPlacement.OverAnchorEnd
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    // The popup reaches the box around it (6.4 lints it unbound).
    // qmllint disable unqualified
    popup: Component {
        CommonPopupMenu {
            items: [{
                    label: L10n.tr("qrcode"),
                    action: () => box.model.addFromQrCode()
                }, {
                    label: L10n.tr("file"),
                    action: () => box.model.addFromFile()
                }, {
                    label: L10n.tr("link"),
                    action: () => box.linkRequested()
                }].concat(box.model.simpleMode ? [] : [{
                        label: L10n.tr("customProfile"),
                        section: true,
                        action: () => box.model.addCustom()
                    }])
        }
    }
    // qmllint enable unqualified

    TonalIconButton {
        id: button
        objectName: "addProfileButton"
        glyph: "add"
        name: L10n.tr("addProfile")
        activated: () => box.open()
    }
}
