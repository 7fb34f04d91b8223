import QtQuick
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Forms

// A text setting as one line: the value (or a mask for a secret) as the
// subtitle, a dialog to change it that refuses an empty text unless
// allowed and runs the validator, and a write only of a changed value.
ManagedSetting {
    id: item

    property string title
    property alias cell: binding.cell
    property alias field: binding.field
    property alias argument: binding.argument
    property alias writer: binding.writer
    property int maxLength: 1024
    property int validator: Validators.None
    property bool allowEmpty: false
    property bool trims: true
    property bool obscureText: false
    property Component leading: null
    property alias managedKey: item.settingKey
    // The dialog that edits the text: the input dialog unless given (one
    // taking the InputDialog properties and closing with the text).
    property Component dialog: inputDialog
    readonly property alias binding: binding

    locksRow: settingKey !== ""
    showsBadge: settingKey !== ""

    function edit() {
        const current = binding.value === null || binding.value === undefined ? "" : String(binding.value);
        // The dialog checks as the user types and on submit; the row's
        // rule (empty refused unless allowed, then the validator) is the
        // dialog's validator.
        const result = BaseNavigator.showFloatingDialog(item, item.dialog, {
            title: item.title, labelText: item.title, value: current, maxLength: item.maxLength,
            obscureText: item.obscureText,
            validator: text => binding.textError(text, item.trims, item.allowEmpty, item.title, item.validator)
        });
        result.finished.connect(() => binding.writeText(result.value, item.trims));
    }

    ConfigBinding {
        id: binding
        managedKey: item.settingKey
    }
    Component {
        id: inputDialog
        InputDialog {}
    }

    row: ListItem {
        objectName: "textRow"
        kind: ListItem.Input
        title: item.title
        subtitle: (binding.value, binding.textSubtitle(item.obscureText))
        leading: item.leading
        titleBadge: item.badge
        editRequested: function() { item.edit(); }
    }
}
