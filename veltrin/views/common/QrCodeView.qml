import QtQuick
import Veltrin.Ui
import Veltrin.Views.Common

// A text as a QR code on a white card (black modules in both themes, so
// scanners read it), at most `size` wide; a text that does not fit a code
// is shown as selectable text instead.
Item {
    id: view

    // Not `data`: that is every Item's default property, and a string of
    // that name would take the card below as its value.
    property string code
    property real size: 240
    readonly property bool fits: modules.fits

    implicitWidth: modules.fits ? size : fallback.implicitWidth
    implicitHeight: modules.fits ? size : fallback.implicitHeight

    SuperellipseShape {
        visible: modules.fits
        width: Math.min(view.size, view.width)
        height: width
        anchors.horizontalCenter: parent.horizontalCenter
        radius: 16
        color: "white"
        Accessible.role: Accessible.Graphic
        Accessible.name: view.code
        Accessible.ignored: !visible

        QrCodeModules {
            id: modules
            anchors.fill: parent
            data: view.code
        }
    }

    TextEdit {
        id: fallback
        visible: !modules.fits
        width: view.width
        text: view.code
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        horizontalAlignment: TextEdit.AlignHCenter
        color: Theme.onSurface
        AppText.style: AppText.Body
    }
}
