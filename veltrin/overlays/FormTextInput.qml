import QtQuick
import QtQuick.Controls.Basic
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Overlays

// The filled, borderless text field of dialogs (corner radius 24, padding
// 10 by 12, the glass fill on glass, else the raised surface colour; a
// 2 px primary border while focused, the error colour while invalid). Every
// edit runs `inputFormatters` (InputLimits maps) and the cap of
// `maxLength`: a typed or pasted text never passes it. No counter shows.
TextField {
    id: input

    property string hintText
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
    leftPadding: 10
    rightPadding: suffix.visible ? suffix.implicitWidth + 16 : 10
    topPadding: 12
    bottomPadding: 12
    font: bodyStyle.font
    maximumLength: maxLength >= 0 ? maxLength : 32767
    Accessible.name: hintText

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
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: input.suffixText
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font: input.font
    }

    background: SuperellipseShape {
        implicitHeight: 48
        radius: 24
        color: LiquidGlassScope.of ? LiquidGlassStyles.glassFill : Theme.surfaceColor(SurfaceScope.raisedLevel)
        borderWidth: input.activeFocus ? 2 : 0
        borderAlign: -1
        borderColor: input.invalid ? Theme.error : Theme.primary
    }
}
