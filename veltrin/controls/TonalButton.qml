import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// A pill button of the tonal family on the raised surface: an optional
// leading glyph and the label, on-surface, 14 px to either side, at least
// the size class's extent high and wide. It swells by 16 px while pressed
// (the pull follows the pointer's travel since the press). Without
// `activated` it is disabled: on-surface at 0.38, no swell.
ElasticPress {
    id: button

    // The size class (the theme's around it): the least height and width.
    property int size: TonalButtonTheme.size
    readonly property real extent: TonalButtonTheme.extentFor(size)
    property string glyph
    property string label
    property var activated: null
    readonly property bool actionable: typeof activated === "function"
    readonly property int surfaceLevel: SurfaceScope.raisedLevel
    readonly property color foregroundColor: actionable ? Theme.onSurface : Theme.withOpacity(Theme.onSurface, 0.38)

    function activate() {
        if (!actionable)
            return;
        const call = activated;
        call();
    }

    pressEnabled: actionable
    pullFromEdges: false
    grow: 16
    implicitWidth: Math.max(extent, face.implicitWidth + 28)
    implicitHeight: extent
    activeFocusOnTab: actionable

    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.onPressAction: button.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: button.activate()
    Keys.onReturnPressed: button.activate()

    // The face swells under a mouse (nothing above takes the hover).
    ElasticHover {
        width: button.width
        height: button.height
        SuperellipseShape {
            anchors.fill: parent
            radius: 1000
            color: (Theme.surface, Theme.surfaceColor(button.surfaceLevel))
        }
    }

    Row {
        id: face
        anchors.centerIn: parent
        spacing: 8
        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.glyph.length > 0
            glyph: button.glyph
            size: 18
            fill: 1
            color: button.foregroundColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: button.foregroundColor
            AppText.style: AppText.Subheadline
            AppText.emphasized: true
        }
    }

    SuperellipseShape {
        width: button.width + 6
        height: button.height + 6
        x: -3
        y: -3
        radius: 1000
        color: "transparent"
        borderColor: Theme.primary
        borderWidth: 2
        visible: button.activeFocus && FocusMovedByKey.moved
    }

    MouseArea {
        width: button.width
        height: button.height
        enabled: button.actionable
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activate()
    }
}
