import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Dashboard

// A round 28 x 28 icon button without extra tap area: the glyph at 16 in
// `foreground` on `background`; the tooltip is its accessible name.
Item {
    id: button

    property var glyph
    property string tooltip: ""
    property color background: Theme.primary
    property color foreground: Theme.onPrimary
    property var activated: null

    function activate() {
        if (typeof activated !== "function")
            return;
        const call = activated;
        call();
    }

    implicitWidth: 28
    implicitHeight: 28
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: button.tooltip
    Accessible.onPressAction: button.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: button.activate()
    Keys.onReturnPressed: button.activate()

    SuperellipseShape {
        anchors.fill: parent
        radius: 1000
        color: area.pressed ? Theme.withOpacity(button.background, 0.85) : button.background
        borderColor: Theme.primary
        borderWidth: button.activeFocus && FocusMovedByKey.moved ? 2 : 0
    }
    GlyphIcon {
        anchors.centerIn: parent
        glyph: button.glyph
        size: 16
        fill: 1
        color: button.foreground
    }
    MouseArea {
        id: area
        objectName: "roundButtonArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activate()
    }
}
