import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Controls

// A row of tonal icon buttons drawn as one pill on the raised surface, with
// one hover mark under them that slides between the buttons (two or more
// buttons; one button has none). With `glass` (the theme's around it: the
// page frame says whether the glass effect is on) the pill is a glass pane, pressed while a
// primary press is down on the group. The whole group swells by 16 px
// while pressed.
Item {
    id: group

    property bool glass: TonalButtonTheme.glassOf

    // The size class (the theme's around it): its extent is the side of
    // each button.
    property int size: TonalButtonTheme.size
    property real extent: TonalButtonTheme.extentFor(size)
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

    ElasticPress {
        id: press
        anchors.fill: parent
        pullFromEdges: false
        grow: 16

        // The pill swells under a mouse (the buttons above report their
        // hover to the same press).
        ElasticHover {
            width: group.width
            height: group.height
            SuperellipseShape {
                anchors.fill: parent
                radius: 1000
                visible: !group.glass
                color: (Theme.surface, Theme.surfaceColor(group.surfaceLevel))
            }
            LiquidGlass {
                objectName: "groupGlass"
                anchors.fill: parent
                radius: height / 2
                visible: group.glass
                style: LiquidGlassStyles.regular
                pressed: press.pressed
            }
        }

        Item {
            width: group.width
            height: group.height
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
}
