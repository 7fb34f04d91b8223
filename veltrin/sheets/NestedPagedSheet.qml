import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Navigation
import Veltrin.Sheets

// A sheet's body holding a stack of pages of its own (`page` first; more
// through `Sheets.showInSheet`), as tall as the page it shows. Back pops
// an inner page first; with none left it emits `popWithoutPages` when
// `ownsPop`, else closes the sheet. A dismissal of the sheet (barrier tap,
// drag-close) emits `dismissRequested(hasPushedPages)` when `ownsDismiss`,
// else closes: an owner (a form with unsaved changes) may so keep the
// sheet open.
Item {
    id: root

    property Component page
    property bool ownsPop: false
    property bool ownsDismiss: false
    signal popWithoutPages
    signal dismissRequested(bool hasPushedPages)
    readonly property bool hasPushedPages: pages.depth > 1
    readonly property real pagesHeight: isFinite(pages.preferredHeight) ? pages.preferredHeight : 0

    implicitHeight: pagesHeight

    function handlePop() {
        if (pages.depth > 1)
            pages.pop();
        else if (root.ownsPop)
            root.popWithoutPages();
        else
            root.close();
    }
    function handleDismiss() {
        if (root.ownsDismiss)
            root.dismissRequested(root.hasPushedPages);
        else
            root.close();
    }
    // Pops the route that shows the sheet.
    function close(result) {
        BaseNavigator.pop(root, result);
    }
    // Once the body stands in the sheet: the sheet's dismiss slot takes
    // this sheet's step, and back asks it first.
    function install() {
        const slot = SheetDismissScope.handlerSlot;
        if (slot)
            slot.handler = root.handleDismiss;
        CommonPopScope.onPop = function () {
            root.handlePop();
            return false;
        };
    }
    Timer {
        interval: 0
        running: true
        onTriggered: root.install()
    }
    Component.onDestruction: {
        const slot = SheetDismissScope.handlerSlot;
        if (slot && slot.handler === root.handleDismiss)
            slot.handler = undefined;
    }

    SheetPagesNavigator {
        id: pages
        objectName: "sheetPages"
        anchors.fill: parent
        clip: true
        pageColor: Theme.surfaceColor(SurfaceScope.Page, true)
        initialPage: root.page
    }
}
