import QtQuick
import Veltrin.Controls
import Veltrin.Forms

// A flag setting as one line of screen code:
//   ConfigToggleItem { title: L10n.tr("allowLan"); cell: "patchClashConfig"; field: "allowLan"; managedKey: "clash.allow-lan" }
// The row follows the cell; a change goes through `writer` (a function of
// the new value) or the settings write; a locked row asks to take it over
// and then flips at once.
ManagedSetting {
    id: item

    property string title
    property alias cell: binding.cell
    property alias field: binding.field
    property alias argument: binding.argument
    property alias writer: binding.writer
    property Component leading: null
    property alias managedKey: item.settingKey
    readonly property alias binding: binding

    locksRow: settingKey !== ""
    showsBadge: settingKey !== ""
    takenOver: function() { binding.write(binding.value !== true); }

    ConfigBinding {
        id: binding
        managedKey: item.settingKey
    }

    row: ListItem {
        objectName: "toggleRow"
        kind: ListItem.Toggle
        title: item.title
        leading: item.leading
        titleBadge: item.badge
        checked: binding.value === true
        changed: function(value) { binding.write(value); }
    }
}
