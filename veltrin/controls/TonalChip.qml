import QtQuick
import Veltrin.Ui

// A small label in colours the owner gives (radius 8; padding 6 by 1),
// optionally tappable through `tapped`. The label is the owner's text:
// plain, one line, elided.
Item {
    id: chip

    property string label
    readonly property int surfaceLevel: SurfaceScope.raisedLevel
    property color backgroundColor: (Theme.surface, Theme.surfaceColor(surfaceLevel))
    property color foregroundColor: Theme.onSurfaceVariant
    property var tapped: null
    readonly property bool actionable: typeof tapped === "function"

    implicitWidth: text.implicitWidth + 12
    implicitHeight: text.implicitHeight + 2

    Accessible.role: actionable ? Accessible.Button : Accessible.StaticText
    Accessible.name: chip.label
    Accessible.onPressAction: chip.activate()
    Accessible.ignored: !visible
    activeFocusOnTab: actionable

    function activate() {
        if (!actionable)
            return;
        const call = tapped;
        call();
    }

    SuperellipseShape {
        anchors.fill: parent
        radius: 8
        color: chip.backgroundColor
        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }

    Text {
        id: text
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, chip.width - 12))
        text: chip.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: chip.foregroundColor
        AppText.style: AppText.Caption1
        AppText.emphasized: true
    }

    MouseArea {
        anchors.fill: parent
        enabled: chip.actionable
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.activate()
    }
}
