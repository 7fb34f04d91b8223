import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Overlays

// The one-field dialog that asks for a single text and returns it as the
// route's value (`BaseNavigator.showFloatingDialog(context, component,
// { title, value, ... })`, or `floatingDialog` awaited in C++): the
// submitted text exactly as typed (callers trim), the reset value, or none
// when cancelled or dismissed. The field validates once the user has typed;
// an invalid entry never closes the dialog. `maxLength` caps the text (no
// counter); `inputFormatters` (InputLimits maps) run before the cap. With
// `obscureText` the field is a SecretTextFormField. The first action reads
// "Reset" while a `resetValue` is given and the text differs from it, else
// "Cancel"; the second, the primary one, is "Submit".
CommonDialog {
    id: dialog

    property string value
    property string suffixText
    property string labelText
    property var resetValue
    property string hintText
    property var validator: null
    property bool obscureText: false
    property int maxLength: -1
    property var inputFormatters: []
    property bool selectAll: false

    readonly property string currentText: obscureText ? secret.text : plain.text
    readonly property bool hasReset: resetValue !== undefined && resetValue !== null
    readonly property string errorText: obscureText ? secret.errorText : (interacted ? secret.messageOf(plain.text) : "")
    property bool interacted: false

    form: true

    function submit() {
        interacted = true;
        if (obscureText)
            secret.interacted = true;
        if (secret.messageOf(currentText).length > 0)
            return;
        BaseNavigator.pop(dialog, currentText);
    }

    function reset() {
        if (hasReset)
            BaseNavigator.pop(dialog, resetValue);
    }

    Column {
        width: parent ? parent.width : 0
        spacing: 4
        // The dialog's filled fields: radius 24, padding 10 by 12, the glass
        // fill on glass.
        FilledInputTheme.borderRadius: 24
        FilledInputTheme.horizontalPadding: 10
        FilledInputTheme.verticalPadding: 12
        FilledInputTheme.fillColor: LiquidGlassScope.of ? LiquidGlassStyles.glassFill : undefined

        // Grows with its text: at least one line, no maximum.
        FormTextArea {
            id: plain
            objectName: "inputField"
            name: hintText.length > 0 ? hintText : dialog.title
            visible: !dialog.obscureText
            width: parent.width
            text: dialog.value
            hintText: dialog.hintText.length > 0 ? dialog.hintText : dialog.labelText
            suffixText: dialog.suffixText
            maxLength: dialog.maxLength
            inputFormatters: dialog.inputFormatters
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            invalid: dialog.errorText.length > 0
            focus: dialog.selectAll && !dialog.obscureText
            onEdited: dialog.interacted = true
            onAccepted: dialog.submit()
            Component.onCompleted: {
                if (dialog.selectAll && !dialog.obscureText) {
                    forceActiveFocus();
                    selectAll();
                }
            }
        }

        Text {
            visible: !dialog.obscureText && dialog.errorText.length > 0
            width: parent.width
            leftPadding: 10
            text: dialog.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            AppText.style: AppText.Footnote
        }

        SecretTextFormField {
            id: secret
            objectName: "secretField"
            name: hintText.length > 0 ? hintText : dialog.title
            visible: dialog.obscureText
            width: parent.width
            text: dialog.value
            hintText: dialog.hintText.length > 0 ? dialog.hintText : dialog.labelText
            suffixText: dialog.suffixText
            maxLength: dialog.maxLength
            inputFormatters: dialog.inputFormatters
            validator: dialog.validator
            autofocus: dialog.selectAll && dialog.obscureText
            submitted: function () { dialog.submit(); }
        }
    }

    actions: [
        AlertAction {
            objectName: "dialogCancel"
            text: dialog.hasReset && dialog.currentText !== dialog.resetValue ? UiLocalizations.reset
                                                                              : UiLocalizations.cancel
            tapped: function () {
                if (dialog.hasReset && dialog.currentText !== dialog.resetValue)
                    dialog.reset();
                else
                    BaseNavigator.pop(dialog);
            }
        },
        AlertAction {
            objectName: "dialogSubmit"
            text: UiLocalizations.submit
            tapped: function () { dialog.submit(); }
        }
    ]
}
