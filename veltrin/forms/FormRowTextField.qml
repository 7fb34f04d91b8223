import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Forms

// The borderless text field of a form row: the text and the hint aligned
// to the row's end, one line, every edit reported; digits only where the
// field takes a number. A secret field hides what is typed behind an eye
// button that shows it ("Show password" / "Hide password").
Item {
    id: field

    property string text
    property string hint
    property int maximumLength: 32767
    property bool digitsOnly: false
    property bool obscured: false
    property string accessibleName
    property bool hidden: true
    readonly property alias input: input

    signal edited(string text)
    signal submitted(string text)

    implicitWidth: 160
    implicitHeight: Math.max(input.implicitHeight, 24)

    TextInput {
        id: input
        objectName: "formRowText"
        anchors.left: parent.left
        anchors.right: eye.visible ? eye.left : parent.right
        anchors.rightMargin: eye.visible ? 4 : -3
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignRight
        text: field.text
        maximumLength: field.maximumLength
        validator: field.digitsOnly ? digits : null
        inputMethodHints: field.digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone
        echoMode: field.obscured && field.hidden ? TextInput.Password : TextInput.Normal
        color: Theme.onSurface
        selectByMouse: true
        clip: true
        AppText.style: AppText.Body
        Accessible.role: Accessible.EditableText
        Accessible.name: field.accessibleName
        Accessible.passwordEdit: field.obscured
        onTextEdited: field.edited(text)
        onAccepted: field.submitted(text)

        Text {
            anchors.fill: parent
            anchors.rightMargin: 3
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            text: field.hint
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.outline
            AppText.style: AppText.Body
            Accessible.ignored: true
        }
    }

    RegularExpressionValidator {
        id: digits
        regularExpression: /[0-9]*/
    }

    GlyphIcon {
        id: eye
        objectName: "secretToggle"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: field.obscured
        glyph: field.hidden ? "eye" : "eyeOff"
        size: 16
        color: Theme.withOpacity(Theme.onSurface, 0.6)
        Accessible.role: Accessible.Button
        Accessible.name: field.hidden ? L10n.tr("showPassword") : L10n.tr("hidePassword")
        Accessible.ignored: !visible
        Accessible.onPressAction: field.hidden = !field.hidden
        TapHandler {
            onTapped: field.hidden = !field.hidden
        }
    }
}
