import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold

// The one search input: a single-line pill with a leading glyph, a hint, a
// clear button once there is text, optional trailing controls of the
// caller's and a 2 px primary ring only when focus came by keyboard. At
// most 256 characters. The text belongs to the caller (`text`, `edited`).
FocusScope {
    id: field

    property alias text: input.text
    property var glyph: BarGlyphs.search
    property string hintText: UiLocalizations.search
    property real fieldHeight: 44
    // Called with the text on every edit and with "" when cleared.
    property var edited: null
    property var submitted: null
    property alias trailing: trailingRow.data
    readonly property bool empty: input.text.length === 0
    readonly property bool hasTrailing: trailingRow.children.length > 0
    readonly property bool ring: input.activeFocus && FocusMovedByKey.moved
    readonly property alias input: input

    implicitWidth: 280
    implicitHeight: fieldHeight

    Accessible.role: Accessible.EditableText
    Accessible.name: hintText
    Accessible.ignored: !visible

    function tell(text) {
        if (typeof edited === "function") {
            const call = edited;
            call(text);
        }
    }
    function clear() {
        input.text = "";
        tell("");
    }

    SuperellipseShape {
        objectName: "searchFieldRing"
        anchors.fill: parent
        radius: 1000
        color: "transparent"
        borderColor: Theme.primary
        borderWidth: 2
        visible: field.ring
    }

    GlyphIcon {
        id: lead
        x: field.LayoutMirroring.enabled ? field.width - 12 - size : 12
        anchors.verticalCenter: parent.verticalCenter
        glyph: field.glyph
        size: 20
    }

    TextInput {
        id: input
        objectName: "searchInput"
        focus: true
        x: field.LayoutMirroring.enabled ? suffix.width + field.endPadding : 41
        width: field.width - 41 - suffix.width - field.endPadding
        anchors.verticalCenter: parent.verticalCenter
        maximumLength: 256
        clip: true
        color: Theme.onSurface
        selectionColor: Theme.withOpacity(Theme.primary, 0.3)
        selectedTextColor: Theme.onSurface
        horizontalAlignment: TextInput.AlignLeft
        AppText.style: AppText.Body
        Accessible.role: Accessible.EditableText
        Accessible.name: field.hintText
        Accessible.ignored: !visible
        onTextEdited: field.tell(text)
        onAccepted: {
            if (typeof field.submitted === "function") {
                const call = field.submitted;
                call();
            }
        }

        Text {
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            text: field.hintText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurfaceVariant
            visible: input.text.length === 0
            AppText.style: AppText.Body
        }
    }

    readonly property real endPadding: empty && !hasTrailing ? 12 : 0

    Row {
        id: suffix
        x: field.LayoutMirroring.enabled ? 0 : field.width - width
        height: field.height
        visible: !field.empty || field.hasTrailing

        Row {
            id: trailingRow
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            width: field.empty && field.hasTrailing ? 8 : 0
            height: 1
        }
        Item {
            objectName: "searchClear"
            width: field.empty ? 0 : 49
            height: field.height
            visible: !field.empty
            Accessible.role: Accessible.Button
            Accessible.name: UiLocalizations.clearSearch
            Accessible.onPressAction: field.clear()
            Accessible.ignored: !visible

            GlyphIcon {
                anchors.centerIn: parent
                glyph: BarGlyphs.clearSearch
                size: 24
                fill: 1
                color: Theme.onSurface
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: field.clear()
            }
        }
    }
}
