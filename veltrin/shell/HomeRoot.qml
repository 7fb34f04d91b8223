import QtQuick
import Veltrin.Shell
import Veltrin.Bind

// The root navigator's home page: the home shell over the navigation
// state; choices set the current page, the sidebar's toggle flips the
// setting.
HomeShell {
    id: root

    objectName: "home"
    labels: navigation.value ? navigation.value.labels : []
    currentIndex: navigation.value ? navigation.value.currentIndex : 0
    viewMode: navigation.value ? navigation.value.viewMode : "desktop"
    sidebarExpanded: expanded.value === true
    tabAnimation: animation.value === "fade" ? "fade" : "slide"
    floatingNavigationBar: floating.value !== false
    pageComponents: ShellPages.components
    onPageRequested: label => toPage.run([label])
    onCloseRequested: closeWindow.run([])
    onSideWidthChanged: sideWidthCommand.run([sideWidth])
    // The back request's decider ("onPop" is a property of the scope, not
    // a signal handler): Escape closes what stands on the shown page, never
    // the window.
    Component.onCompleted: root.CommonPopScope.onPop = request => request === "escape" ? root.escapeBack() : root.back()
    onSidebarToggled: writeSetting.run(["appSetting", "sidebarExpanded", !(expanded.value === true)])

    CellValue {
        id: navigation
        cell: "shellNavigation"
    }
    CellValue {
        id: expanded
        cell: "appSetting"
        field: "sidebarExpanded"
    }
    CellValue {
        id: floating
        cell: "appSetting"
        field: "floatingNavigationBar"
    }
    CellValue {
        id: animation
        cell: "appSetting"
        field: "tabAnimation"
    }
    Command {
        id: toPage
        name: "navigation.toPage"
    }
    Command {
        id: sideWidthCommand
        name: "view.sideWidth"
    }
    Command {
        id: closeWindow
        name: "system.close"
    }
    Command {
        id: writeSetting
        name: "settings.write"
    }
}
