import QtQuick
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Forms

// A list-of-texts setting as one line: the row shows "None" or the count,
// opens the list edit page and writes what the page saves when it differs.
ManagedSetting {
    id: item

    property string title
    property string subtitle
    property alias cell: binding.cell
    property alias field: binding.field
    property alias argument: binding.argument
    property alias writer: binding.writer
    property int maxLength: 1024
    property int validator: Validators.None
    property Component leading: null
    property alias managedKey: item.settingKey
    readonly property alias binding: binding

    locksRow: settingKey !== ""
    showsBadge: settingKey !== ""

    function open() {
        const values = binding.value === null || binding.value === undefined ? [] : binding.value;
        const result = BaseNavigator.push(item, editPage, { title: item.title, values: values,
                                                             maxLength: item.maxLength, validator: item.validator });
        result.finished.connect(() => binding.writeList(result.value));
    }

    ConfigBinding {
        id: binding
        managedKey: item.settingKey
    }
    Component {
        id: editPage
        ListEditView {}
    }

    row: ListItem {
        objectName: "listRow"
        kind: ListItem.Open
        title: item.title
        subtitle: item.subtitle !== "" ? item.subtitle : (binding.value, binding.listSubtitle())
        leading: item.leading
        titleBadge: item.badge
        opened: function() { item.open(); }
    }
}
