import QtQuick
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Overlays

// A question: the message, a cancel action that closes with false and a
// confirm action that closes with true (destructive when asked);
// dismissing it closes with nothing.
CommonDialog {
    id: dialog

    property string message
    property string confirmText: L10n.tr("confirm")
    property bool destructive: false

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
            objectName: "cancel"
            text: L10n.tr("cancel")
            tapped: function() { BaseNavigator.pop(dialog, false); }
        },
        DialogButton {
            objectName: "confirm"
            text: dialog.confirmText
            primary: true
            destructive: dialog.destructive
            tapped: function() { BaseNavigator.pop(dialog, true); }
        }
    ]
}
