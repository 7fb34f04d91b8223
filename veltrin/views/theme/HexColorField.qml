import QtQuick
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Views.Theme

// A colour as six hex digits after a fixed "#": typing keeps only hex
// digits, at most six, in upper case, and reports the opaque colour through
// `entered(color)` only when six stand in the field. A colour given from
// elsewhere replaces the text (caret at the end) unless the text already
// writes it, so the user's own entry coming back is left as typed.
Item {
    id: field

    property color color
    readonly property alias text: input.text

    signal entered(color value)

    implicitWidth: 160
    implicitHeight: 48

    onColorChanged: {
        const next = rules.hexTextFor(input.text, field.color);
        if (next !== input.text) {
            input.text = next;
            input.cursorPosition = next.length;
            input.settled = next;
        }
    }

    PaletteRules {
        id: rules
    }
    SuperellipseShape {
        anchors.fill: parent
        radius: 1000
        color: Theme.surfaceColor(SurfaceScope.level + 1)
        borderColor: input.activeFocus ? Theme.primary : "transparent"
        borderWidth: 2
    }
    Text {
        id: prefix
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "#"
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Body
        Accessible.ignored: true
    }
    TextInput {
        id: input
        objectName: "hexInput"
        anchors.left: prefix.right
        anchors.leftMargin: 2
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: Theme.onSurface
        selectByMouse: true
        inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
        horizontalAlignment: TextInput.AlignLeft
        AppText.style: AppText.Body
        Accessible.role: Accessible.EditableText
        Accessible.name: L10n.tr("hex")
        // The text as the filters left it: an edit they undo entirely (a
        // seventh digit, a foreign character) is no change and reports
        // nothing.
        property string settled
        Component.onCompleted: {
            text = rules.hexDigitsOf(field.color);
            settled = text;
        }
        onTextEdited: {
            const kept = rules.filteredHex(text);
            if (kept !== text) {
                const caret = Math.min(cursorPosition, kept.length);
                text = kept;
                cursorPosition = caret;
            }
            if (kept === settled)
                return;
            settled = kept;
            const parsed = rules.parsedHex(text);
            if (parsed !== null)
                field.entered(parsed);
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text.length === 0
            text: L10n.tr("hex")
            textFormat: Text.PlainText
            color: Theme.withOpacity(Theme.onSurfaceVariant, 0.6)
            AppText.style: AppText.Body
            Accessible.ignored: true
        }
    }
}
