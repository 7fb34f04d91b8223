import QtQuick
import Veltrin.Shell
import Veltrin.Overlays

// The standard one-field dialogs: `kind` "url" (a web address of at most
// the URL limit), "secretKey" (the encrypted profile's key, hidden as a
// secret field) or "required" (any text that is not blank). The text is
// not pre-selected, the field checks on every change once the user typed,
// and "Submit" closes with the text exactly as typed; anything else closes
// with nothing.
InputDialog {
    id: entry

    property string kind: "required"

    obscureText: kind === "secretKey"
    maxLength: kind === "url" ? InputLimits.url : -1
    validator: text => StandardDialogs.entryError(entry.kind, text, entry.labelText)
}
