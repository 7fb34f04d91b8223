import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Bind
import Veltrin.Views.Profiles

// "Sort profiles": the profiles as the page showed them when the sheet
// opened, dragged by their handles or after a long press; nothing is
// written before Save, which closes the sheet and merges the order with
// the list as it is then (profiles added meanwhile go last).
CommonScaffold {
    id: sheet

    required property ProfilesPage model

    objectName: "profilesSortSheet"
    title: L10n.tr("profilesSort")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    confirmation: ({
            glyph: "check",
            tooltip: L10n.tr("save"),
            onPressed: () => sheet.save()
        })

    function save() {
        const keys = [];
        for (let i = 0; i < rows.count; ++i)
            keys.push(rows.get(i).key);
        BaseNavigator.pop(sheet);
        sheet.model.saveOrder(keys);
    }

    ReorderableListModel {
        id: rows
        Component.onCompleted: items = sheet.model.sortRows()
    }

    ReorderableList {
        id: list
        objectName: "profilesSortList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        topMargin: (sheet.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
        bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 16
        sorting: true
        model: rows
        moved: (from, to) => rows.move(from, to)
        // Delegates reach the view around them (6.4 lints them unbound).
        // qmllint disable unqualified
        delegate: ListItem {
            required property int index
            required property string label
            width: list.width
            SortableItem.index: index
            ItemPositionProvider.position: list.count === 1 ? ItemPositionProvider.StartAndEnd : index === 0 ? ItemPositionProvider.Start : index === list.count - 1 ? ItemPositionProvider.End : ItemPositionProvider.Middle
            title: label
        }
        // qmllint enable unqualified
    }
}
