import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// A removable label (the search keywords): the label on the raised
// surface, radius 8, and a delete button with a cross that calls
// `deleted()`. The label is the owner's text: plain, one line, elided.
Item {
    id: chip

    property string label
    property var deleted: null
    readonly property int surfaceLevel: SurfaceScope.raisedLevel

    implicitWidth: 8 + text.implicitWidth + 4 + 14 + 6
    implicitHeight: Math.max(text.implicitHeight, 14) + 6

    function remove() {
        if (typeof deleted !== "function")
            return;
        const call = deleted;
        call();
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: chip.label
    Accessible.ignored: !visible

    SuperellipseShape {
        anchors.fill: parent
        radius: 8
        color: (Theme.surface, Theme.surfaceColor(chip.surfaceLevel))
        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }

    Text {
        id: text
        x: 8
        width: Math.min(implicitWidth, Math.max(0, chip.width - 8 - 4 - 14 - 6))
        anchors.verticalCenter: parent.verticalCenter
        text: chip.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Caption1
        AppText.emphasized: true
    }

    Item {
        id: deleteButton
        objectName: "chipDelete"
        x: chip.width - 6 - 14
        width: 14
        height: 14
        anchors.verticalCenter: parent.verticalCenter
        activeFocusOnTab: typeof chip.deleted === "function"
        Accessible.role: Accessible.Button
        Accessible.name: UiLocalizations.deleteLabel
        Accessible.onPressAction: chip.remove()
        Accessible.ignored: !visible
        Keys.onSpacePressed: chip.remove()
        Keys.onReturnPressed: chip.remove()

        SuperellipseShape {
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 10
            color: deleteButton.activeFocus && FocusMovedByKey.moved ? Theme.withOpacity(Theme.primary, 0.3) : deleteArea.pressed ? Theme.withOpacity(Theme.onSurface, 0.12) : "transparent"
        }
        GlyphIcon {
            anchors.centerIn: parent
            glyph: "close"
            size: 14
            color: Theme.onSurfaceVariant
        }
        MouseArea {
            id: deleteArea
            anchors.fill: parent
            anchors.margins: -3
            cursorShape: Qt.PointingHandCursor
            onClicked: chip.remove()
        }
    }
}
