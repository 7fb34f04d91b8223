import QtQuick
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Lists
import Veltrin.Forms

// "Font family": "Default", then the installed families (read once per
// opening, off the event loop), each named in its own font once its turn
// comes (one family a frame, none while the sheet moves). Choosing a row
// writes the theme's family (empty for the default) and the sheet stays.
SelectionSheet {
    id: picker

    // Null until the names are read.
    property var families: null
    readonly property string defaultChoice: ""

    objectName: "fontFamilyView"
    title: L10n.tr("fontFamily")
    waiting: picker.families === null
    waitingIllustration: Illustrations.Fonts
    sections: {
        const out = [{
                "title": "",
                "values": [picker.defaultChoice]
            }];
        if (picker.families !== null && picker.families.length > 0)
            out.push({
                "title": L10n.tr("installedFonts"),
                "values": picker.families
            });
        return out;
    }
    label: value => value === picker.defaultChoice ? L10n.tr("defaultText") : value
    revealFamilyOf: value => value === picker.defaultChoice ? "" : value
    selected: typeof stored.value === "string" ? stored.value : picker.defaultChoice
    onPicked: value => writer.run(["themeSetting", "fontFamily", value])

    CellValue {
        id: stored
        cell: "themeSetting"
        field: "fontFamily"
    }
    Command {
        id: writer
        name: "settings.write"
    }
    Command {
        id: loader
        name: "fonts.systemFamilies"
        onSucceeded: result => {
            const names = [];
            const count = result && result.length !== undefined ? result.length : 0;
            for (let i = 0; i < count; ++i)
                names.push(String(result[i]));
            picker.families = names;
        }
        onFailed: picker.families = []
    }
    Component.onCompleted: loader.run([])
}
