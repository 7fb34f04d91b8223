import QtQuick
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Controls

// The context menu of a row or card: a popup menu of `menuItems` (the
// CommonPopupMenu items) on a popup route of the nearest navigator, placed
// below a point. A right click opens it at the pointer; a long press with a
// finger or a pen opens it at the press, beside the region rather than
// over it; the Menu key or Shift+F10 from a focused control inside opens it
// at the region's bottom-left corner, beside the region too. The menu grows
// from the point (no anchor picture), so a picked row runs at once. A
// region without items, or inside a sortable row while its list is in sort
// mode, reacts to none of them, and a menu it opened closes (after the
// frame, when it is still the navigator's current route) when that
// happens or the region goes.
Item {
    id: region

    property var menuItems: []
    // The popup route this region opened that has not gone yet.
    property var route: null

    readonly property bool menuEnabled: menuItems !== null && menuItems !== undefined && menuItems.length > 0 && !(SortableItem.present && SortModeScope.sorting)

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height

    function open(scenePosition, avoid) {
        if (!menuEnabled)
            return;
        const options = {
            "placement": PopupPlacement.BelowPoint
        };
        if (avoid)
            options.avoid = mapToItem(null, Qt.rect(0, 0, width, height));
        const opened = Popups.open(region, menu, {}, Qt.rect(scenePosition.x, scenePosition.y, 0, 0), options);
        if (!opened)
            return;
        route = opened;
        opened.disposed.connect(region.forget);
    }
    function forget() {
        route = null;
    }
    function openAtRow() {
        if (width <= 0 && height <= 0)
            return;
        open(mapToItem(null, 0, height), true);
    }
    // `now`: at once (the region goes), else after the frame.
    function closeMenu(now) {
        const opened = route;
        route = null;
        if (!opened)
            return;
        opened.disposed.disconnect(region.forget);
        if (now) {
            if (opened.current)
                opened.dismiss();
            return;
        }
        opened.afterFrame(function () {
            if (opened.current)
                opened.dismiss();
        });
    }

    // The items are bound here: the popup frame hands the properties given
    // to Popups.open to no menu yet. (qmllint in Qt 6.4 does not follow ids
    // into an inline component.)
    Component {
        id: menu
        CommonPopupMenu {
            items: region.menuItems // qmllint disable unqualified
        }
    }

    onMenuEnabledChanged: {
        if (!menuEnabled)
            closeMenu(false);
    }
    Component.onDestruction: closeMenu(true)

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
