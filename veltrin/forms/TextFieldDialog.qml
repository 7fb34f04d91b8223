import QtQuick
import QtQuick.Controls.Basic as Basic
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Forms

// One text field in a form dialog: closes with the text, or with nothing
// when dismissed; Confirm checks `check(text)` (a message blocks it).
CommonDialog {
    id: dialog

    property string text
    property string label
    property int maxLength: 1024
    property bool obscure: false
    property var check: null
    property bool touched: false
    readonly property string message: dialog.messageOf(field.text)

    function messageOf(text) {
        if (typeof check !== "function")
            return "";
        const call = check;
        return call(text);
    }

    function submit() {
        dialog.touched = true;
        if (dialog.message === "")
            BaseNavigator.pop(dialog, field.text);
    }

    form: true

    Basic.TextField {
        id: field
        objectName: "textField"
        width: parent ? parent.width : 0
        text: dialog.text
        placeholderText: dialog.label
        maximumLength: dialog.maxLength
        echoMode: dialog.obscure ? TextInput.Password : TextInput.Normal
        Accessible.name: dialog.label
        onTextEdited: dialog.touched = true
        onAccepted: dialog.submit()
    }
    Text {
        objectName: "error"
        width: parent ? parent.width : 0
        visible: dialog.touched && dialog.message !== ""
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.error
        AppText.style: AppText.Caption1
    }
    actions: [
        DialogButton {
            objectName: "confirm"
            text: L10n.tr("confirm")
            primary: true
            tapped: function() { dialog.submit(); }
        }
    ]
}
