import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Forms

// One choice of the theme page: the section header, then one row per
// choice ({value, label}) with a check mark at the one stored in
// `cell`/`field`. A tap writes that one field (the cell ignores the value
// it already holds); a managed key locks every row.
Column {
    id: group

    property string title
    property string glyph
    property string settingKey
    property string cell
    property string field
    property var choices: []
    readonly property var current: stored.value

    width: parent ? parent.width : 360

    function choose(value) {
        writer.run([group.cell, group.field, value]);
    }

    CellValue {
        id: stored
        cell: group.cell
        field: group.field
    }
    Command {
        id: writer
        name: "settings.write"
    }
    Component {
        id: checkMark
        GlyphIcon {
            glyph: "check"
            color: Theme.primary
        }
    }

    InfoHeader {
        width: group.width
        label: group.title
        glyph: group.glyph
    }
    ListSection {
        x: 16
        width: group.width - 32
        // Delegates reach the group around them (6.4 lints them unbound).
        // qmllint disable unqualified
        Repeater {
            model: group.choices
            delegate: ManagedSetting {
                id: choice
                required property var modelData
                readonly property bool selected: group.current === modelData.value
                settingKey: group.settingKey
                showsBadge: false
                takenOver: function () { group.choose(choice.modelData.value); }
                row: ListItem {
                    objectName: "choiceRow"
                    title: choice.modelData.label
                    trailing: choice.selected ? checkMark : null
                    tapped: function () { group.choose(choice.modelData.value); }
                    Accessible.checkable: true
                    Accessible.checked: choice.selected
                }
            }
        }
        // qmllint enable unqualified
    }
}
