import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Overlays

// A text field for secrets with a show/hide button: the text shows as dots
// until the eye is pressed ("Show password"), then readable ("Hide
// password"). Formatters and the length cap run over every edit; the
// validator (text -> message or undefined) shows its message under the
// field once the user has typed (or `validate()` was called).
Column {
    id: field

    property alias text: input.text
    property string hintText
    property string suffixText
    property int maxLength: -1
    property var inputFormatters: []
    property var validator: null
    property bool autofocus: false
    property bool obscured: true
    property bool interacted: false
    property var submitted: null
    readonly property string errorText: interacted ? messageOf(text) : ""

    // The validator's message for `value` ("" when valid).
    function messageOf(value) {
        const check = field.validator;
        return typeof check === "function" ? (check(value) || "") : "";
    }
    readonly property alias input: input

    spacing: 4

    // Runs the validator now (a submit); true when the text is valid.
    function validate() {
        interacted = true;
        return messageOf(text).length === 0;
    }

    FormTextInput {
        id: input
        width: field.width
        hintText: field.hintText
        suffixText: field.suffixText
        maxLength: field.maxLength
        inputFormatters: field.inputFormatters
        echoMode: field.obscured ? TextInput.Password : TextInput.Normal
        inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        focus: field.autofocus
        invalid: field.errorText.length > 0
        rightPadding: 12 + 40
        onEdited: field.interacted = true
        onAccepted: {
            const done = field.submitted;
            if (typeof done === "function")
                done(field.text);
        }

        Item {
            id: eye
            objectName: "secretToggle"
            width: 40
            height: 40
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: field.obscured ? UiLocalizations.showPassword : UiLocalizations.hidePassword
            Accessible.onPressAction: field.obscured = !field.obscured
            Accessible.ignored: !visible

            GlyphIcon {
                anchors.centerIn: parent
                glyph: "eye"
                size: 20
                color: Theme.onSurfaceVariant
            }
            // The struck-through eye while the text shows.
            Rectangle {
                anchors.centerIn: parent
                visible: !field.obscured
                width: 22
                height: 1.6
                radius: 0.8
                rotation: 45
                color: Theme.onSurfaceVariant
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: field.obscured = !field.obscured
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
