import QtQuick
import QtQuick.Controls.Basic as Basic
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Forms

// Adds entries to a list of texts, one (validated as a form when
// submitted) or many at once (a batch text read live into entries and
// issues), or edits one entry. Closes with the list of entries, or with
// nothing when cancelled or dismissed.
CommonDialog {
    id: dialog

    property alias existing: model.existing
    // A text: editing that entry.
    property alias current: model.current
    property alias maxLength: model.maxLength
    property alias label: model.label
    property alias validator: model.validator
    readonly property alias model: model
    // The single field's message shows once the user typed or submitted.
    property bool touched: false

    function submit() {
        dialog.touched = true;
        const entries = model.submit();
        if (entries !== null && entries !== undefined)
            BaseNavigator.pop(dialog, entries);
    }

    title: model.title
    form: true

    EntryDialogModel {
        id: model
    }

    Item {
        width: parent ? parent.width : 0
        height: toggle.visible ? toggle.height : 0
        TonalIconButton {
            id: toggle
            objectName: "batchToggle"
            anchors.right: parent.right
            visible: model.batchOffered
            glyph: EntryMath.batchToggle(model.batch)
            name: model.toggleTooltip
            extent: 32
            activated: function() { model.toggleBatch(); }
        }
    }
    Basic.TextArea {
        id: single
        objectName: "valueField"
        width: parent ? parent.width : 0
        visible: !model.batch
        text: model.valueText
        placeholderText: L10n.tr("value")
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        color: Theme.onSurface
        Accessible.name: L10n.tr("value")
        onTextChanged: {
            if (length > model.maxLength)
                remove(model.maxLength, length);
            if (text !== model.valueText) {
                model.valueText = text;
                dialog.touched = true;
            }
        }
        Keys.onReturnPressed: dialog.submit()
        Keys.onEnterPressed: dialog.submit()
    }
    Basic.TextArea {
        id: batchField
        objectName: "batchField"
        width: parent ? parent.width : 0
        visible: model.batch
        focus: model.batch
        text: model.batchText
        placeholderText: model.label
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        color: Theme.onSurface
        topPadding: 8
        bottomPadding: 8
        height: Math.max(implicitHeight, 4 * font.pixelSize * 1.4 + 16)
        Accessible.name: model.label
        onTextChanged: if (text !== model.batchText)
            model.batchText = text
    }
    Text {
        objectName: "helpText"
        width: parent ? parent.width : 0
        readonly property bool error: model.batch ? model.batchError !== "" : (dialog.touched && model.valueError !== "")
        visible: text !== ""
        text: model.batch ? (model.batchError !== "" ? model.batchError : model.batchHelp)
                          : (dialog.touched ? model.valueError : "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: model.batch && model.batchError !== "" ? 4 : 2
        elide: Text.ElideRight
        color: error ? Theme.error : Theme.onSurfaceVariant
        AppText.style: AppText.Caption1
    }
    actions: [
        DialogButton {
            objectName: "confirm"
            text: L10n.tr("confirm")
            primary: true
            enabled: model.canSubmit
            tapped: function() { dialog.submit(); }
        }
    ]
}
