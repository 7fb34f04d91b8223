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
    // A removable row's remove button: its field key.
    signal removeRequested(string key)
    // A text typed in place was submitted (Enter): its field key.
    signal submitted(string key)

    // Moves the focus into the text typed in place on the field's row.
    function focusField(key) {
        const row = list.itemAtIndex(list.form.rowOf(key)) as FormRow;
        if (row)
            row.focusText();
    }

    model: form
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Accessible.role: Accessible.List
    Accessible.ignored: !visible

    section.property: "section"
    // (Delegates read the list by id.)
    // qmllint disable unqualified
    // Rows without a section stand under no header (none is made, so no
    // hidden one reaches a screen reader).
    section.delegate: Loader {
        id: sectionHeader
        required property string section
        width: list.width
        active: section.length > 0
        sourceComponent: ListHeader {
            // A section key from the form's table, in the current language,
            // or a title the form gives as it is.
            title: list.form.sectionTitles ? sectionHeader.section : TextCatalogue.revision >= 0 ? TextCatalogue.text(sectionHeader.section) : ""
        }
    }

    delegate: FormRow {
        width: list.width
        form: list.form
        onRequested: (key, rowKind) => list.requested(key, rowKind)
        onSubmitted: key => list.submitted(key)
        onRemoveRequested: key => list.removeRequested(key)
    }
    // qmllint enable unqualified
}
