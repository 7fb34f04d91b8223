import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Dock

// The wider views' page navigation along the start edge: a 48 px rail of
// glyphs under a toggle, 220 px with labels when expanded. Desktop form
// (`toggleable`: the parent owns `expanded` and flips it on `toggled`): the
// pane widens in place. Overlay form (not toggleable): the sidebar stays a
// rail and its
// toggle slides an expanded, elevated copy over the pages, closed again by
// the toggle, a choice, a tap outside or Escape. Reports the chosen index
// (`selected`); holds no page state. `destinations`: a list of
// { glyph, label }.
Item {
    id: sidebar

    property var destinations: []
    property int selectedIndex: 0
    property bool expanded: false
    property bool toggleable: false
    readonly property bool overlayForm: !toggleable
    readonly property bool rightToLeft: SidebarLayout.rightToLeft

    // The pane's expansion: the first value at once, then 250 ms of the
    // standard easing from wherever it stands.
    property real expansion: expanded ? 1 : 0
    Behavior on expansion {
        NumberAnimation {
            duration: 250
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.2, 0, 0, 1, 1, 1]
        }
    }

    // The overlay's expansion, linear (0..1 over 250 ms either way) and
    // through the standard easing.
    property real overlayExpansion: 0
    readonly property real overlayProgress: SidebarLayout.standardEasing(overlayExpansion)
    property bool overlayShown: false
    property bool overlayForward: false
    readonly property alias overlayPane: overlayPane

    signal selected(int index)
    // Desktop form: the toggle was pressed (the parent flips `expanded`).
    signal toggled

    implicitWidth: pane.width
    implicitHeight: 400

    function handleToggle() {
        if (!overlayForm) {
            toggled();
            return;
        }
        if (overlayForward)
            closeOverlay();
        else
            openOverlay();
    }
    function runOverlay(target) {
        overlayMotion.stop();
        overlayMotion.to = target;
        overlayMotion.duration = 250 * Math.abs(target - overlayExpansion);
        overlayMotion.start();
    }
    function openOverlay() {
        const anchor = sidebar.mapToItem(overlay, 0, 0);
        overlayFrame.anchorStart = anchor.x;
        overlayFrame.anchorEnd = anchor.x + sidebar.width;
        overlayFrame.y = anchor.y;
        overlayFrame.height = sidebar.height;
        overlayShown = true;
        overlayForward = true;
        runOverlay(1);
        overlayFrame.forceActiveFocus();
    }
    function closeOverlay() {
        overlayForward = false;
        runOverlay(0);
        hideIfDismissed();
    }
    function hideIfDismissed() {
        if (overlayExpansion === 0 && !overlayMotion.running && !overlayForward)
            overlayShown = false;
    }

    // Switching to the desktop form drops an open overlay at once.
    onToggleableChanged: {
        if (toggleable && overlayShown) {
            overlayMotion.stop();
            overlayForward = false;
            overlayExpansion = 0;
            afterFrame.start();
        }
    }
    Timer {
        id: afterFrame
        interval: 0
        onTriggered: sidebar.hideIfDismissed()
    }

    NumberAnimation {
        id: overlayMotion
        target: sidebar
        property: "overlayExpansion"
        onFinished: sidebar.hideIfDismissed()
    }

    SidebarPane {
        id: pane
        height: sidebar.height
        x: sidebar.rightToLeft ? sidebar.width - width : 0
        expansion: sidebar.overlayForm ? 0 : sidebar.expansion
        expanded: sidebar.overlayForm ? false : sidebar.expanded
        destinations: sidebar.destinations
        selectedIndex: sidebar.selectedIndex
        onChosen: index => sidebar.selected(index)
        onToggled: sidebar.handleToggle()
    }

    // The overlay form's expanded copy, over the window's content.
    Item {
        id: overlay
        parent: sidebar.Window.window ? sidebar.Window.window.contentItem : sidebar
        anchors.fill: parent
        visible: sidebar.overlayShown
        z: 100000

        // A tap outside closes it (for a screen reader: a close button).
        MouseArea {
            anchors.fill: parent
            Accessible.role: Accessible.Button
            Accessible.name: UiLocalizations.close
            Accessible.onPressAction: sidebar.closeOverlay()
            Accessible.ignored: !visible
            onClicked: mouse => {
                const inPane = overlayFrame.mapFromItem(this, mouse.x, mouse.y);
                if (!overlayFrame.contains(inPane))
                    sidebar.closeOverlay();
            }
        }

        FocusScope {
            id: overlayFrame
            objectName: "sidebarOverlay"
            // The rail's edges in the overlay: the pane grows from the
            // rail's left edge, or in right-to-left text leftwards from its
            // right edge, so it stays inside the window as it widens.
            property real anchorStart: 0
            property real anchorEnd: 0
            x: sidebar.rightToLeft ? anchorEnd - width : anchorStart
            width: overlayPane.width
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Escape && event.modifiers === Qt.NoModifier) {
                    sidebar.closeOverlay();
                    event.accepted = true;
                }
            }

            // Elevation 8: a soft shadow under the window-chrome surface,
            // its end side edged with the divider.
            SuperellipseShape {
                x: 0
                y: 4
                width: parent.width
                height: parent.height
                softness: 16
                color: Qt.rgba(0, 0, 0, 0.2)
            }
            Rectangle {
                anchors.fill: parent
                color: Theme.chrome
            }
            Rectangle {
                width: 1
                height: parent.height
                x: sidebar.rightToLeft ? 0 : parent.width - 1
                color: Theme.components.dividerColor
            }
            SidebarPane {
                id: overlayPane
                height: parent.height
                expansion: sidebar.overlayProgress
                expanded: true
                destinations: sidebar.destinations
                selectedIndex: sidebar.selectedIndex
                onChosen: index => {
                    sidebar.selected(index);
                    sidebar.closeOverlay();
                }
                onToggled: sidebar.closeOverlay()
            }
        }
    }
}
