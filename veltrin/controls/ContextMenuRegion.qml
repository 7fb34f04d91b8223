import QtQuick
import Veltrin.Controls

// The context menu of a row or card: a right click asks for the menu at the
// pointer, a long press with a finger or a pen beside the region (the menu
// avoids covering it), and the Menu key or Shift+F10 from a focused control
// inside at the region's bottom-left corner (beside the region too). A
// region without items, or inside a sortable row while its list is in sort
// mode, reacts to none of them, and a menu it opened closes when that
// happens.
//
// The menu itself comes from `opener`, function(scenePosition, avoidRect,
// items) returning the open menu (an object whose `close()` closes it, or
// null); `avoidRect` is the region's rectangle in scene coordinates, or
// null for a right click. `menuRequested` reports every request as well.
Item {
    id: region

    property var menuItems: []
    property var opener: null
    // The menu this region opened and has not seen closed.
    property var openedMenu: null

    readonly property bool menuEnabled: menuItems !== null && menuItems !== undefined && menuItems.length > 0 && !(SortableItem.present && SortModeScope.sorting)

    signal menuRequested(point scenePosition, var avoidRect)

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height

    function open(scenePosition, avoid) {
        if (!menuEnabled)
            return;
        const avoidRect = avoid ? mapToItem(null, Qt.rect(0, 0, width, height)) : null;
        menuRequested(scenePosition, avoidRect);
        const open = opener;
        if (typeof open === "function")
            openedMenu = open(scenePosition, avoidRect, menuItems);
    }
    function openAtRow() {
        if (width <= 0 && height <= 0)
            return;
        open(mapToItem(null, 0, height), true);
    }
    function closeMenu() {
        const menu = openedMenu;
        openedMenu = null;
        if (menu && typeof menu.close === "function")
            menu.close();
    }
    // The opener's menu reports its end through `menuClosed()`.
    function menuClosed() {
        openedMenu = null;
    }

    onMenuEnabledChanged: {
        if (!menuEnabled)
            closeMenu();
    }
    Component.onDestruction: closeMenu()

    function isMenuKey(event) {
        return event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier));
    }
    Keys.onPressed: event => {
        if (!menuEnabled || !isMenuKey(event)) {
            event.accepted = false;
            return;
        }
        event.accepted = true;
        if (!event.isAutoRepeat)
            openAtRow();
    }
    Keys.onReleased: event => {
        event.accepted = menuEnabled && isMenuKey(event);
    }

    TapHandler {
        objectName: "secondaryTap"
        enabled: region.menuEnabled
        acceptedButtons: Qt.RightButton
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onTapped: eventPoint => region.open(eventPoint.scenePosition, false)
    }
    TapHandler {
        objectName: "longPress"
        enabled: region.menuEnabled
        acceptedDevices: PointerDevice.TouchScreen | PointerDevice.Stylus
        onLongPressed: region.open(point.scenePosition, true)
    }
}
