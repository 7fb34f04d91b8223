import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Sheets
import Veltrin.Lists
import Veltrin.Forms
import Veltrin.Views.Settings

// The stored proxy-name filters, offered as ready-made filters where a
// group's or a provider's filter is chosen: search (label and pattern),
// add and edit in the filter form, reorder by a long press, select and
// delete; every change is stored at once.
ListEditorPage {
    id: page

    readonly property FiltersPage filters: FiltersPage {}

    // `filter` ({label, regex}) edits that filter; none adds one.
    function addOrUpdate(filter) {
        const former = filter ? filter.label : null;
        const result = Sheets.showFormSheet(page, filterForm, {
            "filter": filter ? filter : null, "taken": page.filters.takenLabels(former)
        });
        result.finished.connect(() => {
            if (result.value)
                page.filters.put(former, result.value);
        });
    }

    objectName: "filtersPage"
    title: L10n.tr("filters")
    emptyText: L10n.tr("nullTip", [L10n.tr("filters")])
    illustration: Illustrations.Proxies
    model: page.filters
    addAction: () => page.addOrUpdate(null)

    // Components reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: filterForm
        FilterForm {}
    }
    row: Component {
        ListItem {
            id: filterRow
            required property int index
            required property var modelData
            readonly property var editor: modelData.page

            objectName: "filterItem"
            width: ListView.view ? ListView.view.width : 0
            SortableItem.index: index
            ItemPositionProvider.position: BuildContextExtension.itemPosition(index, editor.model.rows.length)
            title: modelData.item.label
            subtitle: modelData.item.regex
            tapped: () => editor.selecting ? editor.model.toggle(modelData.key) : editor.addOrUpdate(modelData.item)
            trailing: Component {
                CommonCheckBox {
                    objectName: "selectionBox"
                    name: filterRow.title
                    value: filterRow.modelData.selected
                    changed: function () {
                        filterRow.editor.model.toggle(filterRow.modelData.key);
                    }
                }
            }
            ListEditorLift {
                row: filterRow
                drag: filterRow.modelData.drag
                movable: !filterRow.editor.searching
            }
        }
    }
    // qmllint enable unqualified
}
