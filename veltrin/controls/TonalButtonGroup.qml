import QtQuick
import Veltrin.Ui
import Veltrin.Controls

// A row of tonal icon buttons drawn as one pill on the raised surface, with
// one hover mark under them that slides between the buttons (two or more
// buttons; one button has none).
Item {
    id: group

    // The size class: its extent is the side of each button.
    property real extent: 36
    default property alias buttons: row.data
    readonly property int surfaceLevel: SurfaceScope.raisedLevel
    readonly property HoverMark mark: row.children.length >= 2 ? hoverMark : null

    implicitWidth: row.implicitWidth
    implicitHeight: extent

    function share() {
        for (let i = 0; i < row.children.length; ++i) {
            const button = row.children[i];
            if (button.hoverMark !== undefined)
                button.hoverMark = group.mark;
        }
    }
    onMarkChanged: share()

    SuperellipseShape {
        anchors.fill: parent
        radius: 1000
        color: (Theme.surface, Theme.surfaceColor(group.surfaceLevel))
    }

    Item {
        anchors.fill: parent
        clip: true
        SurfaceScope.level: group.surfaceLevel

        HoverMark {
            id: hoverMark
            objectName: "hoverMark"
            anchors.fill: parent
            visible: group.mark !== null
            color: Theme.onSurface
        }

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            onChildrenChanged: group.share()
        }
    }
}
