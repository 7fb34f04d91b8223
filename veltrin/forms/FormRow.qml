import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Forms

// One row of a form list over its model row: the kit's row for the
// field's kind (switch, options, a dialog's value, a page that opens, an
// action, or a text typed in place), the managed lock around it, and the
// section's footer under the section's last row.
Column {
    id: formRow

    required property FormModel form
    required property var model
    required property int index

    // The row's text typed in place, once its field is made.
    property Item textInput: null

    function focusText() {
        if (formRow.textInput)
            formRow.textInput.forceActiveFocus();
    }

    signal requested(string key, int rowKind)

    // A switch taken over flips in the same gesture, once the form sees the
    // lock open (the take-over reaches the form's lock a moment later, and
    // a locked row takes no write).
    property bool flipsWhenFree: false
    readonly property bool rowLocked: formRow.model.locked
    // (Later: the lock's change is still being handed out, and a write
    // from inside it would read the lock it is changing.)
    onRowLockedChanged: flipLater.restart()
    function flipIfFree() {
        if (!formRow.flipsWhenFree || formRow.model.locked)
            return;
        formRow.flipsWhenFree = false;
        formRow.form.write(formRow.index, !formRow.model.checked);
    }
    // A removable row's remove button was pressed.
    signal removeRequested(string key)
    // A text typed in place was submitted (Enter).
    signal submitted(string key)

    ManagedSetting {
        id: managed
        width: formRow.width
        settingKey: formRow.model.managedKey
        locksRow: settingKey !== ""
        showsBadge: settingKey !== ""
        position: formRow.model.position
        takenOver: function () {
            if (formRow.model.rowKind !== FormModel.ToggleRow)
                return;
            formRow.flipsWhenFree = true;
            formRow.flipIfFree();
        }

        row: ListItem {
            objectName: "formRow"
            kind: formRow.model.rowKind
            title: formRow.model.title
            subtitle: formRow.model.subtitle
            titleColor: formRow.model.destructive ? Theme.error : Theme.onSurface
            titleBadge: managed.badge
            invalid: formRow.model.invalid
            checked: formRow.model.checked
            options: formRow.model.choiceValues
            value: formRow.model.value
            labelOf: option => formRow.model.choices[formRow.model.choiceValues.indexOf(option)]
            trailing: formRow.model.inPlace ? textField : null
            leading: formRow.model.removable ? removeButton : null
            changed: value => formRow.form.write(formRow.index, value)
            opened: () => formRow.requested(formRow.model.key, FormModel.OpenRow)
            editRequested: () => formRow.requested(formRow.model.key, FormModel.InputRow)
            tapped: formRow.model.inPlace ? null : () => formRow.requested(formRow.model.key, FormModel.TapRow)
        }
    }

    Timer {
        id: flipLater
        interval: 0
        onTriggered: formRow.flipIfFree()
    }

    // (The inline components read the row by id.)
    // qmllint disable unqualified
    Loader {
        width: formRow.width
        active: formRow.model.footer.length > 0
        sourceComponent: ListFooter {
            footerText: formRow.model.footer
        }
    }

    Component {
        id: removeButton
        EntryButton {
            objectName: "removeButton"
            add: false
            onPressedAction: formRow.removeRequested(formRow.model.key)
        }
    }

    Component {
        id: textField
        FormRowTextField {
            width: Math.min(220, formRow.width / 2 - 16)
            text: formRow.model.value === null || formRow.model.value === undefined ? "" : String(formRow.model.value)
            hint: formRow.model.hint
            maximumLength: formRow.model.maxLength > 0 ? formRow.model.maxLength : 32767
            digitsOnly: formRow.model.digitsOnly
            obscured: formRow.model.secret
            accessibleName: formRow.model.title
            onEdited: text => formRow.form.write(formRow.index, text)
            onSubmitted: formRow.submitted(formRow.model.key)
            Component.onCompleted: formRow.textInput = input
        }
    }
    // qmllint enable unqualified
}
