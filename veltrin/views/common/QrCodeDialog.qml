import QtQuick
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Bind

// The QR-code dialog: the code at 240 with its caption, or the too-long
// text when the data cannot be a code; one "Close".
CommonDialog {
    id: dialog

    property string data
    property string caption

    Column {
        width: parent ? parent.width : 0
        spacing: 16

        QrCodeView {
            id: code
            objectName: "qrCode"
            visible: fits
            anchors.horizontalCenter: parent.horizontalCenter
            code: dialog.data
            size: 240
            width: 240
            height: 240
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: code.fits ? dialog.caption : L10n.tr("qrcodeTooLongTip")
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Body
        }
    }

    actions: [
        ElasticButton {
            objectName: "closeButton"
            text: L10n.tr("close")
            onClicked: BaseNavigator.pop(dialog)
        }
    ]
}
