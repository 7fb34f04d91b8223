import QtQuick
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Overlays

// A message to read: the title, the text and one Confirm action that
// closes it (a rule row's tip, the "Can't save" alert of an editor).
CommonDialog {
    id: dialog

    property string message

    title: L10n.tr("tip")

    Text {
        objectName: "message"
        width: parent ? parent.width : 0
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurface
        AppText.style: AppText.Body
    }
    actions: [
        DialogButton {
            objectName: "confirm"
            text: L10n.tr("confirm")
            primary: true
            tapped: function() { BaseNavigator.pop(dialog, true); }
        }
    ]
}
