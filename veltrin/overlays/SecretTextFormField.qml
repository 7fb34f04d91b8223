import QtQuick
import QtQuick.Controls.Basic
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Overlays

// A text field for secrets with a show/hide button: the text shows as dots
// on one line until the eye is pressed ("Show password"), then readable and
// wrapping onto as many lines as it needs ("Hide password"). The eye is
// reached by Tab (a press does not take focus from the text) and tells its
// action in a tooltip. Formatters and the length cap run over every edit;
// the validator (text -> message or undefined) shows its message under the
// field once the user has typed (or `validate()` was called).
Column {
    id: field

    property string text
    property string hintText
    // What a screen reader calls the field (the hint when not given).
    property string name
    property string suffixText
    property int maxLength: -1
    property var inputFormatters: []
    property var validator: null
    property bool autofocus: false
    property bool obscured: true
    property bool interacted: false
    property var submitted: null
    readonly property string errorText: interacted ? messageOf(text) : ""
    // The input in use: the one-line hidden field, or the growing one.
    readonly property Item input: obscured ? hidden : shown

    // The validator's message for `value` ("" when valid).
    function messageOf(value) {
        const check = field.validator;
        return typeof check === "function" ? (check(value) || "") : "";
    }

    spacing: 4

    // Runs the validator now (a submit); true when the text is valid.
    function validate() {
        interacted = true;
        return messageOf(text).length === 0;
    }

    function submit() {
        const done = field.submitted;
        if (typeof done === "function")
            done(field.text);
    }

    // Showing or hiding keeps the caret where it was.
    function toggle() {
        const focused = field.obscured ? hidden.activeFocus : shown.activeFocus;
        const at = field.obscured ? hidden.cursorPosition : shown.cursorPosition;
        field.obscured = !field.obscured;
        if (field.obscured) {
            if (focused)
                hidden.forceActiveFocus();
            hidden.cursorPosition = Math.min(at, hidden.length);
        } else {
            if (focused)
                shown.forceActiveFocus();
            shown.cursorPosition = Math.min(at, shown.length);
        }
    }

    Item {
        width: field.width
        height: field.input.height

        FormTextInput {
            id: hidden
            objectName: "secretInput"
            name: field.name
            visible: field.obscured
            width: parent.width
            text: field.text
            hintText: field.hintText
            suffixText: field.suffixText
            maxLength: field.maxLength
            inputFormatters: field.inputFormatters
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            focus: field.autofocus && field.obscured
            invalid: field.errorText.length > 0
            rightPadding: FilledInputTheme.horizontalPadding + 44
            onTextChanged: field.text = text
            onEdited: field.interacted = true
            onAccepted: field.submit()
        }

        FormTextArea {
            id: shown
            objectName: "secretShownInput"
            name: field.name
            visible: !field.obscured
            width: parent.width
            text: field.text
            hintText: field.hintText
            suffixText: field.suffixText
            maxLength: field.maxLength
            inputFormatters: field.inputFormatters
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            invalid: field.errorText.length > 0
            rightPadding: FilledInputTheme.horizontalPadding + 44
            onTextChanged: field.text = text
            onEdited: field.interacted = true
            onAccepted: field.submit()
        }

        AbstractButton {
            id: eye
            objectName: "secretToggle"
            width: 40
            height: 40
            anchors.right: parent.right
            anchors.rightMargin: 4
            y: 4
            // Tab reaches it; a press leaves focus in the text.
            focusPolicy: Qt.TabFocus
            text: field.obscured ? UiLocalizations.showPassword : UiLocalizations.hidePassword
            Accessible.role: Accessible.Button
            Accessible.name: text
            ToolTip.visible: hovered || (activeFocus && FocusMovedByKey.moved)
            ToolTip.text: text
            ToolTip.delay: hovered ? 500 : 0
            onClicked: field.toggle()
            Accessible.ignored: !visible

            background: SuperellipseShape {
                radius: 20
                visible: eye.hovered || eye.pressed || (eye.activeFocus && FocusMovedByKey.moved)
                color: Theme.withOpacity(Theme.onSurface, eye.pressed ? 0.12 : 0.08)
            }
            contentItem: GlyphIcon {
                glyph: field.obscured ? "eye" : "eyeOff"
                size: 20
                color: Theme.onSurfaceVariant
            }
        }
    }

    Text {
        visible: field.errorText.length > 0
        width: field.width
        leftPadding: 10
        text: field.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.error
        AppText.style: AppText.Footnote
    }
}
