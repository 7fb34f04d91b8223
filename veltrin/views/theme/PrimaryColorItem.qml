import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Sheets
import Veltrin.Views.Theme
import Veltrin.Forms

// Theme color: the header (with the reset while anything differs from the
// defaults), the swatch panel (follow the system colour, the user's colours
// in order, the add button) laid out by the swatch rule, and the colour
// style row. A swatch writes the seed colour alone; the style row writes
// the style alone; adding and editing open the custom colour sheet, and
// deleting and resetting ask first. Answers that come after the row has
// left the screen are dropped (the connections go with the row).
Column {
    id: item

    readonly property var seed: primary.value === undefined ? null : primary.value
    readonly property var colors: Array.isArray(palette.value) ? palette.value : []
    readonly property var layout: rules.swatchLayout(panel.width - 20)

    width: parent ? parent.width : 360

    readonly property int raised: SurfaceScope.raisedLevel
    readonly property bool isDefault: rules.colorsAreDefault(item.seed, item.colors, style.value)

    // While the provider manages the colour, a change asks to take it over
    // first and then writes.
    property var pending: null
    function apply(fields) {
        if (locked.value === true) {
            item.pending = fields;
            takeOver.run(["view.app.color"]);
            return;
        }
        patcher.run(["themeSetting", fields]);
    }
    function pick(value) {
        item.apply({
            "primaryColor": value
        });
    }

    // The open sheet's route and what its colour is for (null: adding).
    property var editing: null
    function openSheet(initial, edited) {
        item.editing = edited;
        sheetLink.initial = rules.colorName(initial);
        Sheets.showSheet(item, colorSheet, {});
    }
    // What the sheet reads and tells (its own scope hides the row's id).
    QtObject {
        id: sheetLink
        property color initial
        function confirmed(argb) {
            if (!item.visible)
                return;
            item.apply(item.editing === null ? rules.colorsAdded(item.colors, item.seed, argb)
                                             : rules.colorsEdited(item.colors, item.seed, item.editing, argb));
        }
    }
    function add() {
        item.openSheet(item.seed !== null ? item.seed : paletteRules.argbOf(Theme.systemAccent), null);
    }

    // The question on screen and what a confirm does.
    property var question: null
    property var onConfirm: null
    function ask(message, confirmText, confirm) {
        item.onConfirm = confirm;
        item.question = BaseNavigator.showFloatingDialog(item, questionDialog, {
                "message": message,
                "confirmText": confirmText,
                "destructive": true
            });
    }
    function askDelete(value) {
        item.ask(L10n.tr("deleteTip", [L10n.tr("color")]), L10n.tr("delete"), () => item.apply(rules.colorsDeleted(item.colors, item.seed, value)));
    }
    function askReset() {
        item.ask(L10n.tr("resetTip"), L10n.tr("reset"), () => item.apply(rules.colorDefaults()));
    }
    Connections {
        target: item.question
        ignoreUnknownSignals: true
        function onFinished(value) {
            const confirm = item.onConfirm;
            item.question = null;
            item.onConfirm = null;
            if (value === true && item.visible && typeof confirm === "function")
                confirm();
        }
    }
    Component {
        id: questionDialog
        MessageDialog {}
    }
    // (The sheet reads the row by id.)
    // qmllint disable unqualified
    Component {
        id: colorSheet
        CustomColorSheet {
            initial: sheetLink.initial
            onConfirmed: argb => sheetLink.confirmed(argb)
        }
    }
    // qmllint enable unqualified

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
        id: style
        cell: "themeSetting"
        field: "colorStyle"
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
                patcher.run(["themeSetting", item.pending]);
        }
    }
    Command {
        id: patcher
        name: "settings.patch"
    }
    Command {
        id: writer
        name: "settings.write"
    }
    PaletteRules {
        id: paletteRules
    }

    InfoHeader {
        width: item.width
        label: L10n.tr("themeColor")
        glyph: "palette"
        TonalIconButton {
            objectName: "themeColorReset"
            visible: !item.isDefault
            glyph: "refresh"
            name: L10n.tr("reset")
            activated: function () { item.askReset(); }
        }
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
            color: Theme.surfaceColor(item.raised)
            SurfaceScope.level: item.raised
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
                    delegate: ContextMenuRegion {
                        id: region
                        required property var modelData
                        readonly property alias name: swatch.name
                        readonly property alias selected: swatch.selected
                        objectName: "colorSwatch"
                        width: 44
                        height: 44
                        // The swatch inside is the control.
                        Accessible.ignored: true
                        menuItems: [{
                                "label": L10n.tr("edit"),
                                "glyph": "edit",
                                "action": () => item.openSheet(region.modelData, region.modelData)
                            }, {
                                "label": L10n.tr("delete"),
                                "glyph": "delete",
                                "destructive": true,
                                "action": () => item.askDelete(region.modelData)
                            }]
                        ColorSwatch {
                            id: swatch
                            value: region.modelData
                            name: rules.colorName(region.modelData)
                            shownColor: name
                            selected: item.seed === region.modelData
                            onPicked: item.pick(region.modelData)
                        }
                    }
                }
                // qmllint enable unqualified
                AddColorButton {
                    objectName: "addColorButton"
                    onTapped: item.add()
                }
            }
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
