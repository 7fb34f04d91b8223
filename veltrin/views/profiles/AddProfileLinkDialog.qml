import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Bind
import Veltrin.Views.Profiles

// "Add profile": one field for a subscription link or a proxy share link
// (at most 2,048 characters) and "Add from clipboard". Closes with the
// trimmed link; an entry that is no link keeps the dialog open with
// "Not a subscription link or a proxy share link", cleared by the next
// edit. Cancel, a tap outside or Escape close it with nothing.
CommonDialog {
    id: dialog

    required property ProfilesPage model
    property string errorText

    objectName: "addProfileLinkDialog"
    title: L10n.tr("addProfile")
    form: true

    function offer(text) {
        if (text.length === 0)
            return;
        if (model.isLink(text))
            BaseNavigator.pop(dialog, text);
        else
            errorText = L10n.tr("invalidLinkTip");
    }

    Column {
        width: parent ? parent.width : 0
        spacing: 12
        FilledInputTheme.borderRadius: 24
        FilledInputTheme.horizontalPadding: 10
        FilledInputTheme.verticalPadding: 12
        FilledInputTheme.fillColor: LiquidGlassScope.of ? LiquidGlassStyles.glassFill : undefined

        Column {
            width: parent.width
            spacing: 4
            FormTextInput {
                id: field
                objectName: "linkField"
                width: parent.width
                hintText: L10n.tr("link")
                maxLength: InputLimits.url
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                invalid: dialog.errorText.length > 0
                focus: true
                onTextChanged: dialog.errorText = ""
                onAccepted: dialog.offer(text.trim())
                Component.onCompleted: forceActiveFocus()
            }
            Text {
                objectName: "linkError"
                visible: dialog.errorText.length > 0
                width: parent.width
                leftPadding: 10
                text: dialog.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.error
                AppText.style: AppText.Footnote
            }
        }
        TonalButton {
            objectName: "addFromClipboard"
            glyph: "copy"
            label: L10n.tr("addFromClipboard")
            activated: () => {
                const text = dialog.model.clipboardText();
                if (dialog.model.isLink(text))
                    BaseNavigator.pop(dialog, text);
                else
                    dialog.errorText = L10n.tr("invalidLinkTip");
            }
        }
    }

    actions: [
        AlertAction {
            objectName: "linkCancel"
            text: L10n.tr("cancel")
            tapped: () => BaseNavigator.pop(dialog)
        },
        AlertAction {
            objectName: "linkAdd"
            text: L10n.tr("add")
            enabled: field.text.trim().length > 0
            tapped: () => dialog.offer(field.text.trim())
        }
    ]
}
