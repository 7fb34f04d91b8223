import QtQuick
import Veltrin.Ui

// A text of a log line: plain, wrapped, selectable and copied through the
// platform's selection, never edited.
TextEdit {
    readOnly: true
    selectByMouse: true
    persistentSelection: false
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: Theme.onSurface
    selectionColor: Theme.withOpacity(Theme.primary, 0.3)
    selectedTextColor: Theme.onSurface
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible
}
