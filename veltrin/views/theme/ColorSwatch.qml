import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// One swatch of the theme colours: a 32-unit disc in its colour (the
// system's for the follow-system swatch, `value` null), a ring while it is
// selected or hovered, and a check mark while selected. A tap calls
// `picked()`.
Item {
    id: swatch

    property var value: null
    property color shownColor
    property bool selected: false
    required property string name
    readonly property bool hovered: area.containsMouse
    // Black on a light colour, white otherwise.
    readonly property bool light: {
        const c = shownColor;
        const lin = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
        const l = 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
        return (l + 0.05) * (l + 0.05) > 0.15;
    }

    signal picked

    width: 44
    height: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: picked()
    Keys.onSpacePressed: picked()
    Keys.onReturnPressed: picked()

    Rectangle {
        objectName: "swatchRing"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2.5
        border.color: swatch.selected ? swatch.shownColor : Theme.primary
        opacity: swatch.selected || swatch.hovered ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation {
                duration: Motion.reduced ? 0 : 200
            }
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 32
        height: 32
        radius: 16
        color: swatch.shownColor
    }
    GlyphIcon {
        anchors.centerIn: parent
        glyph: "check"
        size: 18
        color: swatch.light ? "black" : "white"
        scale: swatch.selected ? 1 : 0
        visible: scale > 0
        Behavior on scale {
            NumberAnimation {
                duration: Motion.reduced ? 0 : 200
                easing.type: Easing.OutBack
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: swatch.picked()
    }
}
