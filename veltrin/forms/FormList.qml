import QtQuick
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Forms

// A form drawn from its model (FormModel): one scrolling list of rows in
// sections, each row the kit's row for its field's kind. Switches and
// options write through the model; rows that open something (a page, a
// dialog, an action) ask the owner through `requested`. Only rows in view
// exist.
ListView {
    id: list

    required property FormModel form
    // A row that opens something: its field key and its row kind.
    signal requested(string key, int rowKind)

    model: form
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    Accessible.role: Accessible.List
    Accessible.ignored: !visible

    section.property: "section"
    section.delegate: ListHeader {
        required property string section
        width: list.width
        height: section.length > 0 ? implicitHeight : 0
        visible: section.length > 0
        title: section.length > 0 ? L10n.tr(section) : ""
    }

    delegate: FormRow {
        width: list.width
        form: list.form
        onRequested: (key, rowKind) => list.requested(key, rowKind)
    }
}
