import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Bind

// The standard message dialog: a title, a selectable text that is never
// cut, "Cancel" (closes with false) when cancelable and "Confirm" (closes
// with true); closing it otherwise gives nothing.
CommonDialog {
    id: dialog

    property string message
    property bool cancelable: true
    property string confirmText
    property string cancelText
    property bool destructive: false

    title: L10n.tr("tip")

    TextEdit {
        width: parent ? parent.width : 0
        text: dialog.message
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Body
    }

    actions: [
        ElasticButton {
            visible: dialog.cancelable
            objectName: "cancelButton"
            text: dialog.cancelText.length > 0 ? dialog.cancelText : L10n.tr("cancel")
            onClicked: BaseNavigator.pop(dialog, false)
        },
        ElasticButton {
            objectName: "confirmButton"
            text: dialog.confirmText.length > 0 ? dialog.confirmText : L10n.tr("confirm")
            tint: dialog.destructive ? Theme.error : Theme.primary
            onClicked: BaseNavigator.pop(dialog, true)
        }
    ]
}
