import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Forms

// One entry of a map (a key and its value), or many pasted at once while
// adding: a form page whose confirmation closes it with the entries
// ({key, value}, trimmed), or keeps it open and names the problem in the
// banner (the row it concerns marked). Leaving it otherwise changes
// nothing.
CommonScaffold {
    id: page

    objectName: "mapEntryForm"
    property alias label: model.label
    property alias entry: model.entry
    property alias takenKeys: model.takenKeys
    readonly property alias model: model

    title: model.title
    // A page of the sheet: back returns to the map.
    canGoBack: true
    goBack: function () {
        BaseNavigator.pop(page);
    }
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    function submit() {
        const entries = model.submit();
        if (entries !== null && entries !== undefined)
            BaseNavigator.pop(page, entries);
    }

    confirmation: ({
            "glyph": "check",
            "tooltip": L10n.tr("confirm"),
            "onPressed": function () {
                page.submit();
            }
        })
    actions: model.adding ? [{
            "glyph": EntryMath.batchToggle(model.batch),
            "tooltip": model.toggleTooltip,
            "onPressed": function () {
                model.toggleBatch();
            }
        }] : []

    MapEntryFormModel {
        id: model
        // A half-filled single entry carries over into the batch box.
        onStateChanged: if (model.batch && batchBox.text !== model.batchText)
            batchBox.setText(model.batchText)
    }

    Item {
        anchors.fill: parent
        implicitHeight: content.y + content.height + 20

    Column {
        id: content
        width: parent.width
        y: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(content))

        ErrorBanner {
            objectName: "formBanner"
            x: 16
            width: parent.width - 32
            text: model.error
        }
        // (The fields read the form by id.)
        // qmllint disable unqualified
        ListSection {
            x: 16
            width: parent.width - 32
            visible: !model.batch
            ListItem {
                objectName: "keyRow"
                kind: ListItem.Tap
                title: L10n.tr("key")
                invalid: model.keyInvalid
                trailing: Component {
                    FormRowTextField {
                        id: keyField
                        width: 220
                        text: model.keyText
                        hint: L10n.tr("required")
                        maximumLength: model.keyLimit
                        accessibleName: L10n.tr("key")
                        onEdited: text => model.keyText = text
                        onSubmitted: valueFocus.forceActiveFocus()
                        Component.onCompleted: if (!model.batch)
                            keyField.input.forceActiveFocus()
                    }
                }
            }
            ListItem {
                objectName: "valueRow"
                kind: ListItem.Tap
                title: L10n.tr("value")
                invalid: model.valueInvalid
                trailing: Component {
                    FormRowTextField {
                        id: valueField
                        width: 220
                        text: model.valueText
                        hint: L10n.tr("required")
                        maximumLength: model.valueLimit
                        accessibleName: L10n.tr("value")
                        onEdited: text => model.valueText = text
                        onSubmitted: page.submit()
                        Component.onCompleted: valueFocus.target = valueField.input
                    }
                }
            }
        }
        // qmllint enable unqualified
        BatchSection {
            id: batchBox
            objectName: "batchSection"
            x: 16
            width: parent.width - 32
            visible: model.batch
            hint: L10n.tr("batchMapInputTip")
            parsed: model.batchParsed
            toAdd: model.batchToAdd
            skipped: model.batchSkipped
            onTextEdited: text => model.batchText = text
        }
    }
    }

    // The value field, for the key field's "next".
    QtObject {
        id: valueFocus
        property Item target: null
        function forceActiveFocus() {
            if (valueFocus.target)
                valueFocus.target.forceActiveFocus();
        }
    }
}
