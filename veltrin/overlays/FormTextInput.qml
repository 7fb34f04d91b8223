import QtQuick
import QtQuick.Controls.Basic
import Veltrin.Ui
import Veltrin.Overlays

// The filled, borderless one-line text field of dialogs (the look of the
// FilledInputTheme in effect; a 2 px primary border while focused, the
// error colour while invalid): the secret field's while its text is hidden.
// Every edit runs `inputFormatters` (InputLimits maps) and the cap of
// `maxLength`: a typed or pasted text never passes it. No counter shows.
TextField {
    id: input

    property string hintText
    // What a screen reader calls the field (the hint when not given).
    property string name
    property string suffixText
    property int maxLength: -1
    property var inputFormatters: []
    property bool invalid: false
    property string lastText: ""

    signal edited()

    placeholderText: hintText
    placeholderTextColor: Theme.withOpacity(Theme.onSurfaceVariant, 0.7)
    color: Theme.onSurface
    selectionColor: Theme.withOpacity(Theme.primary, 0.35)
    selectedTextColor: Theme.onSurface
    leftPadding: FilledInputTheme.horizontalPadding
    rightPadding: suffix.visible ? suffix.implicitWidth + 6 + FilledInputTheme.horizontalPadding
                                 : FilledInputTheme.horizontalPadding
    topPadding: FilledInputTheme.verticalPadding
    bottomPadding: FilledInputTheme.verticalPadding
    font: bodyStyle.font
    maximumLength: maxLength >= 0 ? maxLength : 32767
    Accessible.name: name.length > 0 ? name : hintText

    Component.onCompleted: lastText = text
    onTextEdited: {
        const formatted = InputLimits.format(inputFormatters || [], maxLength, lastText, text);
        if (formatted !== text) {
            const at = Math.min(cursorPosition, formatted.length);
            text = formatted;
            cursorPosition = at;
        }
        lastText = text;
        edited();
    }
    onTextChanged: {
        if (!activeFocus)
            lastText = text;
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
        anchors.verticalCenter: parent.verticalCenter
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
