import QtQuick
import Veltrin.Ui
import Veltrin.Kit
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

    // In a side sheet or on a full page the pages stand at the bottom of
    // the full height; a tap in the room above them dismisses the sheet.
    readonly property bool fillsHeight: SheetProvider.sheetType === SheetProvider.SideSheet
                                        || SheetProvider.sheetType === SheetProvider.Page

    MouseArea {
        objectName: "sheetDismissArea"
        anchors.fill: parent
        visible: root.fillsHeight
        onClicked: root.handleDismiss()
        Accessible.role: Accessible.Button
        Accessible.name: UiLocalizations.close
        Accessible.onPressAction: root.handleDismiss()
        Accessible.ignored: !visible
    }

    // Taps on the pages never reach the dismiss area.
    MouseArea {
        anchors.fill: pages
        visible: root.fillsHeight
    }

    SheetPagesNavigator {
        id: pages
        objectName: "sheetPages"
        width: parent.width
        height: root.fillsHeight ? Math.min(parent.height, root.pagesHeight > 0 ? root.pagesHeight : parent.height)
                                 : parent.height
        anchors.bottom: parent.bottom
        clip: true
        pageColor: Theme.surfaceColor(SurfaceScope.Page, true)
        initialPage: root.page
    }
}
