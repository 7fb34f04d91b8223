import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Dock

// The home page: the pages of the current destinations with the navigation
// that suits the width. Wider than 600 the sidebar stands beside the pages
// (desktop mode: it widens in place and offers its toggle; laptop: a rail
// whose toggle opens an overlay); up to 600 the floating dock floats over
// their bottom, or, when the user does not want it floating, the plain
// bottom bar stands below them (never both). A view without a width or a
// height shows nothing.
Item {
    id: shell

    property var labels: []
    property int currentIndex: 0
    // "mobile", "laptop" or "desktop".
    property string viewMode: "desktop"
    property bool sidebarExpanded: false
    // "slide" or "fade".
    property string tabAnimation: "slide"
    // The mobile navigation: the floating dock, else the plain bottom bar.
    property bool floatingNavigationBar: true
    property var pageComponents: ({})
    readonly property bool mobile: viewMode === "mobile"
    readonly property bool floats: mobile && floatingNavigationBar
    readonly property bool sized: width > 0 && height > 0
    readonly property alias pager: pager
    // The width the sidebar takes beside the pages.
    readonly property real sideWidth: sidebar.width
    readonly property var destinations: labels.map(label => ({
                glyph: "nav" + label.charAt(0).toUpperCase() + label.slice(1),
                label: ShellPages.labelText(label)
            }))

    // A destination was chosen (its label).
    signal pageRequested(string label)
    signal sidebarToggled
    // Back with nothing to close on the shown page: the window's close.
    signal closeRequested

    // The back request: what stands on the shown page's own navigator
    // closes first (a layer such as its search, a sheet, a sub-page);
    // otherwise the window closes (hidden or exited, as the user chose).
    // The home route itself never pops.
    function back() {
        if (!closeOnShownPage())
            closeRequested();
        return false;
    }
    // Escape: the same, but it never closes the window (it would end the
    // program unasked).
    function escapeBack() {
        closeOnShownPage();
        return false;
    }
    function closeOnShownPage() {
        const navigator = pager.shownNavigator();
        return navigator !== null && navigator.maybePop();
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.page
        visible: shell.sized
    }

    PageTraversalGroup {
        anchors.fill: parent
        visible: shell.sized

        NavigationSidebar {
            id: sidebar
            objectName: "sidebar"
            visible: !shell.mobile
            width: visible ? implicitWidth : 0
            height: parent.height
            x: SidebarLayout.rightToLeft ? parent.width - width : 0
            destinations: shell.destinations
            selectedIndex: shell.currentIndex
            toggleable: shell.viewMode === "desktop"
            expanded: shell.viewMode === "desktop" && shell.sidebarExpanded
            onSelected: index => shell.pageRequested(shell.labels[index])
            onToggled: shell.sidebarToggled()

            Rectangle {
                x: SidebarLayout.rightToLeft ? 0 : parent.width - 1
                width: 1
                height: parent.height
                color: Theme.outlineVariant
            }
        }

        Item {
            id: body
            objectName: "homeBody"
            x: SidebarLayout.rightToLeft ? 0 : sidebar.width
            width: parent.width - sidebar.width
            height: parent.height - bottomBar.height
            clip: true
            BottomInsetScope.inset: shell.floats ? dock.inset : 0

            HomePager {
                id: pager
                objectName: "pager"
                anchors.fill: parent
                labels: shell.labels
                targetIndex: shell.currentIndex
                mobile: shell.mobile
                fade: shell.tabAnimation === "fade"
                pageComponents: shell.pageComponents
            }

            // The dock comes and goes with the bottom navigation's motion
            // (standard decelerate in, standard accelerate flipped out,
            // 300 ms): it slides down by its height and fades. It stays
            // made, so its press state survives a switch.
            Controller {
                id: dockMotion
                duration: 300
                curve: Curves.StandardDecelerate
                reverseCurve: Curves.StandardAccelerate
                flipReverse: true
                Component.onCompleted: value = shell.floats ? 1 : 0
            }
            Connections {
                target: shell
                function onFloatsChanged() {
                    if (shell.floats)
                        dockMotion.forward();
                    else
                        dockMotion.reverse();
                }
            }

            NavigationDock {
                id: dock
                readonly property real shownPart: Math.max(0, dockMotion.curvedValue)
                objectName: "dock"
                visible: shownPart > 0
                enabled: shell.floats
                opacity: shownPart
                anchors.bottom: parent.bottom
                anchors.bottomMargin: -height * (1 - shownPart)
                width: parent.width
                destinations: shell.destinations
                selectedIndex: shell.currentIndex
                onSelected: index => shell.pageRequested(shell.labels[index])
            }
        }

        // Below the pages, shown and hidden with the bottom navigation's
        // motion.
        AnimatedVisibility {
            id: bottomBar
            objectName: "bottomBar"
            x: body.x
            y: body.height
            width: body.width
            height: implicitHeight
            shown: shell.mobile && !shell.floatingNavigationBar
            motion: AnimatedVisibility.BottomNavigation
            sourceComponent: Component {
                BottomNavigationBar {
                    objectName: "bottomNavigationBar"
                    width: bottomBar.width // qmllint disable unqualified
                    destinations: shell.destinations // qmllint disable unqualified
                    selectedIndex: shell.currentIndex // qmllint disable unqualified
                    onSelected: index => shell.pageRequested(shell.labels[index]) // qmllint disable unqualified
                }
            }
        }
    }
}
