import QtQuick
import Veltrin.Bind

// The rows of a settings page (SettingRow data), one SettingsRowView each,
// every change written through the one settings command. A page is its
// rows: `SettingsList { rows: [SettingRow { ... }, ...] }`.
Column {
    id: settingsList

    property list<SettingRow> rows
    // The failure text of the last write ("" after a write that succeeded).
    readonly property string error: write.error

    Command {
        id: write
        name: "settings.write"
    }

    Repeater {
        model: settingsList.rows

        delegate: SettingsRowView {
            required property SettingRow modelData

            row: modelData
            width: parent ? parent.width : 0
            onChangeRequested: value => write.run([modelData.cell, modelData.field, value])
        }
    }
}
