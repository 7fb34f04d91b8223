import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind

// The swatch panel's last entry: a plus on a disc of the raised surface;
// a tap calls `tapped()`.
Item {
    id: button

    signal tapped

    width: 44
    height: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: L10n.tr("add")
    Accessible.onPressAction: tapped()
    Keys.onSpacePressed: tapped()
    Keys.onReturnPressed: tapped()

    SuperellipseShape {
        anchors.centerIn: parent
        width: 32
        height: 32
        radius: 1000
        color: Theme.surfaceColor(SurfaceScope.raisedLevel)
    }
    GlyphIcon {
        anchors.centerIn: parent
        glyph: "add"
        size: 20
        color: Theme.onSurfaceVariant
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
        Accessible.ignored: true
    }
}
