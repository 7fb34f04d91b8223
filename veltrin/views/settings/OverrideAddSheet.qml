import QtQuick
import Veltrin.Forms

// The keys not yet added, by section, each with its description under its
// label: a chosen key leaves the list, and the sheet closes once every key
// is chosen. The candidates are the ones free when the sheet opened.
SelectionSheet {
    id: sheet

    // [{title, items: [{key, title, subtitle}]}]
    required property var candidates
    required property string addText
    property var chosenKeys: []
    readonly property var texts: {
        const byKey = {};
        for (const section of sheet.candidates)
            for (const item of section.items)
                byKey[item.key] = item;
        return byKey;
    }

    signal chosen(string key)

    objectName: "overrideAddSheet"
    title: addText
    sections: sheet.candidates.map(section => ({
                "title": section.title,
                "values": section.items.map(item => item.key).filter(key => sheet.chosenKeys.indexOf(key) < 0)
            })).filter(section => section.values.length > 0)
    label: key => sheet.texts[key] ? sheet.texts[key].title : String(key)
    subtitle: key => sheet.texts[key] && sheet.texts[key].subtitle.length > 0 ? sheet.texts[key].subtitle : null
    onPicked: key => {
        sheet.chosen(key);
        sheet.chosenKeys = sheet.chosenKeys.concat([key]);
        if (sheet.sections.length === 0)
            sheet.closeSheet();
    }
}
