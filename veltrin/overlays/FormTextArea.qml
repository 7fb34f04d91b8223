import QtQuick
import QtQuick.Controls.Basic
import Veltrin.Ui
import Veltrin.Overlays

// The filled text field of dialogs that grows with its text: at least one
// line, no maximum, long text wrapping onto further lines (the look of the
// FilledInputTheme in effect, as FormTextInput). Enter submits
// (`accepted`), it never adds a line. Every edit runs `inputFormatters`
// (InputLimits maps) and the cap of `maxLength`.
TextArea {
    id: input

    property string hintText
    // What a screen reader calls the field (the hint when not given).
    property string name
    property string suffixText
    property int maxLength: -1
    property var inputFormatters: []
    property bool invalid: false
    property string lastText: ""
    property bool formatting: false

    signal edited()
    signal accepted()

    placeholderText: hintText
    placeholderTextColor: Theme.withOpacity(Theme.onSurfaceVariant, 0.7)
    color: Theme.onSurface
    selectionColor: Theme.withOpacity(Theme.primary, 0.35)
    selectedTextColor: Theme.onSurface
    wrapMode: TextEdit.Wrap
    leftPadding: FilledInputTheme.horizontalPadding
    rightPadding: suffix.visible ? suffix.implicitWidth + 6 + FilledInputTheme.horizontalPadding
                                 : FilledInputTheme.horizontalPadding
    topPadding: FilledInputTheme.verticalPadding
    bottomPadding: FilledInputTheme.verticalPadding
    font: bodyStyle.font
    Accessible.name: name.length > 0 ? name : hintText

    Keys.onReturnPressed: input.accepted()
    Keys.onEnterPressed: input.accepted()

    Component.onCompleted: lastText = text
    onTextChanged: {
        // Only the user's edits are formatted (they come with focus).
        if (formatting || !activeFocus) {
            lastText = text;
            return;
        }
        const formatted = InputLimits.format(inputFormatters || [], maxLength, lastText, text);
        if (formatted !== text) {
            const at = Math.min(cursorPosition, formatted.length);
            formatting = true;
            text = formatted;
            formatting = false;
            cursorPosition = at;
        }
        lastText = text;
        edited();
    }

    Text {
        id: bodyStyle
        visible: false
        AppText.style: AppText.Body
    }

    Text {
        id: suffix
        visible: input.suffixText.length > 0
        anchors.right: parent.right
        anchors.rightMargin: FilledInputTheme.horizontalPadding
        y: input.topPadding
        text: input.suffixText
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font: input.font
    }

    background: FilledFieldBackground {
        field: input
        invalid: input.invalid
    }
}
