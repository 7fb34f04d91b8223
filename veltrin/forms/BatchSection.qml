import QtQuick
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Forms

// Many items at once: one grouped row holding a multi-line box (at least
// four lines, no upper limit), every edit reported with the whole text,
// and under it "{n} to add, {m} skipped as existing" while a parse exists
// and the text is not blank.
ListSection {
    id: batch

    property string hint
    // The text the box opens with.
    property string initialText
    property bool parsed: false
    property int toAdd: 0
    property int skipped: 0
    readonly property alias text: box.text

    signal textEdited(string text)

    // Puts a text in the box (a single entry carried over), reported as an
    // edit.
    function setText(text) {
        box.text = text;
    }

    footer: FormKit.batchFooter(box.text, batch.parsed, batch.toAdd, batch.skipped)

    ListItem {
        kind: ListItem.Tap
        title: ""
        trailing: null
        implicitHeight: Math.max(box.implicitHeight, 4 * box.lineHeight) + 24

        TextEdit {
            id: box
            objectName: "batchBox"
            readonly property real lineHeight: metrics.lineSpacing
            x: 16
            y: 12
            width: parent.width - 32
            wrapMode: TextEdit.Wrap
            focus: true
            color: Theme.onSurface
            selectByMouse: true
            AppText.style: AppText.Body
            Accessible.role: Accessible.EditableText
            Accessible.name: batch.hint
            Accessible.multiLine: true
            onTextChanged: batch.textEdited(text)
            Component.onCompleted: text = batch.initialText

            FontMetrics {
                id: metrics
                font: box.font
            }

            Text {
                visible: box.text.length === 0
                text: batch.hint
                textFormat: Text.PlainText
                color: Theme.outline
                AppText.style: AppText.Body
                Accessible.ignored: true
            }
        }
    }
}
