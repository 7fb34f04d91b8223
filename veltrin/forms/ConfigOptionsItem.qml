import QtQuick
import Veltrin.Controls
import Veltrin.Forms

// A setting with a fixed set of values as one line of screen code:
//   ConfigOptionsItem { title: L10n.tr("logLevel"); cell: "patchClashConfig"; field: "logLevel"
//                       options: ["debug", "info", "warning"]; labelOf: v => L10n.tr(v); managedKey: "clash.log-level" }
// The value button shows the cell's value; picking an option writes it
// through `writer` (or the settings write), even when it is the current one.
ManagedSetting {
    id: item

    property string title
    property string subtitle
    property alias cell: binding.cell
    property alias field: binding.field
    property alias argument: binding.argument
    property alias writer: binding.writer
    // The values in the order shown, and their labels (the value as text
    // without a function).
    property var options: []
    property var labelOf: null
    property Component leading: null
    property alias managedKey: item.settingKey
    readonly property alias binding: binding

    locksRow: settingKey !== ""
    showsBadge: settingKey !== ""

    ConfigBinding {
        id: binding
        managedKey: item.settingKey
    }

    row: ListItem {
        objectName: "optionsRow"
        kind: ListItem.Options
        title: item.title
        subtitle: item.subtitle
        leading: item.leading
        titleBadge: item.badge
        options: item.options
        value: binding.value
        labelOf: item.labelOf
        changed: function(option) { binding.write(option); }
    }
}
