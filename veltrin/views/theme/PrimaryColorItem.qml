import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Views.Theme
import Veltrin.Forms

// Theme color: the header, the swatch panel (follow the system colour, then
// the user's colours in order) laid out by the swatch rule, and the colour
// style row. A swatch writes the seed colour alone; the style row writes
// the style alone.
Column {
    id: item

    readonly property var seed: primary.value === undefined ? null : primary.value
    readonly property var colors: Array.isArray(palette.value) ? palette.value : []
    readonly property var layout: rules.swatchLayout(panel.width - 20)

    width: parent ? parent.width : 360

    // While the provider manages the colour, a tap asks to take it over
    // first and then picks.
    property var pending: null
    function pick(value) {
        if (locked.value === true) {
            item.pending = value;
            takeOver.run(["view.app.color"]);
            return;
        }
        writer.run(["themeSetting", "primaryColor", value]);
    }

    ThemeRules {
        id: rules
    }
    CellValue {
        id: primary
        cell: "themeSetting"
        field: "primaryColor"
    }
    CellValue {
        id: palette
        cell: "themeSetting"
        field: "primaryColors"
    }
    CellValue {
        id: locked
        cell: "settingLocked"
        argument: "view.app.color"
    }
    Command {
        id: takeOver
        name: "managedSettings.confirmTakeOver"
        onSucceeded: result => {
            if (result === true)
                writer.run(["themeSetting", "primaryColor", item.pending]);
        }
    }
    Command {
        id: writer
        name: "settings.write"
    }

    InfoHeader {
        width: item.width
        label: L10n.tr("themeColor")
        glyph: "palette"
    }
    Column {
        x: 16
        topPadding: 8
        width: item.width - 32
        spacing: 8

        Rectangle {
            id: panel
            objectName: "swatchPanel"
            width: parent.width
            height: flow.height + 20
            radius: 24
            color: Theme.surfaceColor(SurfaceScope.raisedLevel)
            opacity: locked.value === true ? 0.5 : 1
            Flow {
                id: flow
                objectName: "swatchFlow"
                x: 10
                y: 10
                width: panel.width - 20
                spacing: item.layout.spacing
                ColorSwatch {
                    objectName: "followSystemSwatch"
                    name: L10n.tr("followSystem")
                    value: null
                    shownColor: Theme.systemAccent
                    selected: item.seed === null
                    onPicked: item.pick(null)
                }
                // qmllint disable unqualified
                Repeater {
                    model: item.colors
                    delegate: ColorSwatch {
                        required property var modelData
                        objectName: "colorSwatch"
                        value: modelData
                        name: rules.colorName(modelData)
                        shownColor: name
                        selected: item.seed === modelData
                        onPicked: item.pick(modelData)
                    }
                }
                // qmllint enable unqualified
            }
        }
        CellValue {
            id: style
            cell: "themeSetting"
            field: "colorStyle"
        }
        ListItem {
            objectName: "optionsRow"
            width: parent.width
            kind: ListItem.Options
            title: L10n.tr("colorStyle")
            options: ["vivid", "tinted", "soft", "monochrome"]
            value: style.value
            labelOf: value => value === "tinted" ? L10n.tr("tintedStyle") : value === "soft" ? L10n.tr("softStyle")
                                                                   : value === "monochrome" ? L10n.tr("monochromeScheme")
                                                                                            : L10n.tr("vividStyle")
            changed: function (option) { writer.run(["themeSetting", "colorStyle", option]); }
        }
    }
}
