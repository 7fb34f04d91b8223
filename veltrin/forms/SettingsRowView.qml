import QtQuick
import QtQuick.Controls.Basic
import Veltrin.Ui
import Veltrin.Bind

// One settings row: its label, the control of its kind over the row's
// field, and the managed-setting lock (dimmed and without input while the
// provider manages the key; a tap asks to take it over).
Item {
    id: view

    required property SettingRow row
    readonly property var value: current.value
    readonly property bool locked: lock.value === true
    // The choices as a script array.
    readonly property var choices: row.choices
    readonly property string labelText: row.label !== "" ? row.label : L10n.tr(row.labelKey)

    // The user changed the control to `value` (the field's view form).
    signal changeRequested(var value)

    visible: row.shown
    implicitHeight: visible ? Math.max(48, label.implicitHeight + 16) : 0
    height: implicitHeight
    opacity: locked ? 0.5 : 1

    function choiceValue(choice) {
        return choice !== null && typeof choice === "object" ? choice.value : choice;
    }
    function choiceLabel(choice) {
        if (choice === null || typeof choice !== "object")
            return String(choice);
        return choice.labelKey !== undefined ? L10n.tr(choice.labelKey) : String(choice.label);
    }

    CellValue {
        id: current
        cell: view.row.cell
        field: view.row.field
    }
    CellValue {
        id: lock
        cell: view.row.managedKey !== "" ? "settingLocked" : ""
        argument: view.row.managedKey
    }
    Command {
        id: takeOver
        name: "managedSettings.confirmTakeOver"
        // A switch flips at once once taken over; other rows only unlock.
        onSucceeded: result => {
            if (result === true && view.row.kind === SettingRow.Switch)
                view.changeRequested(current.value === view.row.onValue ? view.row.offValue : view.row.onValue);
        }
    }
    Command {
        id: action
        name: view.row.command
    }

    Text {
        id: label
        objectName: "label"
        anchors.left: parent.left
        anchors.right: control.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        text: view.labelText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onSurface
        AppText.style: AppText.Body
    }

    Item {
        id: control
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
        enabled: !view.locked

        Switch {
            objectName: "switch"
            Accessible.name: view.labelText
            visible: view.row.kind === SettingRow.Switch
            checked: current.value === view.row.onValue
            onToggled: view.changeRequested(checked ? view.row.onValue : view.row.offValue)
        }
        ComboBox {
            objectName: "options"
            Accessible.name: view.labelText
            visible: view.row.kind === SettingRow.Options
            model: view.choices.map(choice => view.choiceLabel(choice))
            currentIndex: view.choices.findIndex(choice => view.choiceValue(choice) === current.value)
            onActivated: index => view.changeRequested(view.choiceValue(view.choices[index]))
        }
        TextField {
            objectName: "text"
            Accessible.name: view.labelText
            visible: view.row.kind === SettingRow.Text
            text: current.value === null || current.value === undefined ? "" : String(current.value)
            onEditingFinished: view.changeRequested(text)
        }
        SpinBox {
            objectName: "number"
            Accessible.name: view.labelText
            visible: view.row.kind === SettingRow.Number
            from: view.row.from
            to: view.row.to
            stepSize: view.row.stepSize
            value: Number(current.value)
            onValueModified: view.changeRequested(value)
        }
        Button {
            objectName: "action"
            visible: view.row.kind === SettingRow.Action
            text: view.labelText
            onClicked: action.run([])
        }
    }

    // While locked the row itself is the control: a tap, or a screen
    // reader's press, asks to take the setting over.
    Item {
        objectName: "takeOver"
        anchors.fill: parent
        visible: view.locked
        Accessible.role: Accessible.Button
        Accessible.name: view.labelText
        Accessible.description: L10n.tr("managedByProvider")
        Accessible.onPressAction: takeOver.run([view.row.managedKey])
        Accessible.ignored: !visible

        TapHandler {
            onTapped: takeOver.run([view.row.managedKey])
        }
    }
}
