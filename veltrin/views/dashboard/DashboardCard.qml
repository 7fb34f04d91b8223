import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Views.Dashboard

// The card surface every dashboard card stands on: a rounded superellipse
// of the density's radius in the card colour with the resting shadows (a
// frosted pane while glass is on), the content padded. With `tapped` the
// card is a button: pointer cursor, keyboard focus and the focus ring.
FocusScope {
    id: card

    // Horizontal and vertical padding; (-1, -1): the density's.
    property size padding: Qt.size(-1, -1)
    property var tapped: null
    property string semanticLabel: ""
    property bool clipContent: false
    default property alias content: holder.data
    readonly property bool actionable: typeof tapped === "function"
    readonly property int density: DashboardDensityScope.density
    readonly property real radius: DashboardLayout.cardRadius(density)
    readonly property size resolvedPadding: padding.width >= 0 ? padding : DashboardLayout.cardPadding(density)
    readonly property Item contentItem: holder

    function activate() {
        if (!actionable)
            return;
        const call = tapped;
        call();
    }

    implicitWidth: holder.childrenRect.width + 2 * resolvedPadding.width
    implicitHeight: holder.childrenRect.height + 2 * resolvedPadding.height
    activeFocusOnTab: actionable

    Accessible.role: actionable ? Accessible.Button : Accessible.Grouping
    Accessible.name: semanticLabel
    Accessible.onPressAction: card.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: card.activate()
    Keys.onReturnPressed: card.activate()

    FrostedSurface {
        id: surface
        anchors.fill: parent
        color: DashboardStyle.card
        radius: card.radius
        shadows: DashboardStyle.e1
        clipContent: card.clipContent
        SurfaceScope.level: SurfaceScope.Card

        Item {
            id: holder
            x: card.resolvedPadding.width
            y: card.resolvedPadding.height
            width: card.width - 2 * card.resolvedPadding.width
            height: card.height - 2 * card.resolvedPadding.height
        }
    }

    MouseArea {
        objectName: "cardArea"
        anchors.fill: parent
        enabled: card.actionable
        visible: card.actionable
        cursorShape: Qt.PointingHandCursor
        onClicked: card.activate()
    }

    SuperellipseShape {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        borderColor: Theme.primary
        borderWidth: 2
        visible: card.actionable && card.activeFocus && FocusMovedByKey.moved
    }
}
