import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Bind

// The application frame inside the main window's theme cross-fade: the
// manager layers' views, outermost first — the safe-mode banner, the
// status message cards above everything, the view, text, glass and page
// backdrop scopes of the theme, the 32-pixel window header — around the
// root navigator with the home page. The frame reports its size for the view-size cell;
// the managers themselves stay in C++ and reach this frame through the
// objects named here (the message layer, the window caption).
Item {
    id: frame

    readonly property alias statusMessages: statusLayer
    readonly property alias caption: windowCaption
    readonly property alias navigator: rootNavigator

    CellValue {
        id: safeMode
        cell: "safeMode"
    }
    CellValue {
        id: mobileView
        cell: "isMobileView"
    }
    CellValue {
        id: glassMode
        cell: "themeSetting"
        field: "liquidGlass"
    }
    CellValue {
        id: topOffset
        cell: "overlayTopOffset"
    }
    // None, or { url, visibility } (the picture and its share, 1..100).
    CellValue {
        id: panelBackground
        cell: "panelBackground"
    }
    Command {
        id: updateSize
        name: "view.updateSize"
    }
    StatusMessages {
        id: statusLayer
        objectName: "statusMessages"
        mobile: mobileView.value === true
    }
    WindowCaption {
        id: windowCaption
        objectName: "windowCaption"
    }

    function reportSize() {
        if (width > 0 && height > 0)
            updateSize.run([width, height]);
    }
    onWidthChanged: sizeReport.restart()
    onHeightChanged: sizeReport.restart()
    Component.onCompleted: sizeReport.restart()

    // After the layout that gave the new size.
    Timer {
        id: sizeReport
        interval: 0
        onTriggered: frame.reportSize()
    }

    LiquidGlassScope.enabled: glassMode.value !== "none"
    LiquidGlassScope.quality: glassMode.value === "ultra" ? LiquidGlassQuality.Ultra : LiquidGlassQuality.Standard
    ViewScope.isMobile: mobileView.value === true
    // The provider's picture behind every page, 8 % of it through the
    // page's scrim unless the provider says how much.
    PageBackdropScope.source: panelBackground.value && typeof panelBackground.value.url === "string" ? panelBackground.value.url : ""
    PageBackdropScope.opacityPercent: panelBackground.value && typeof panelBackground.value.visibility === "number"
                                      ? panelBackground.value.visibility : 8

    LiquidGlassHost {
        anchors.fill: parent
        active: glassMode.value !== "none"
        quality: glassMode.value === "ultra" ? LiquidGlassQuality.Ultra : LiquidGlassQuality.Standard

        Item {
            id: layout
            width: frame.width
            height: frame.height

            Navigator {
                id: rootNavigator
                objectName: "rootNavigator"
                root: true
                y: header.height
                width: parent.width
                height: parent.height - header.height
                pageColor: Theme.page
                initialPage: Component {
                    HomeRoot {}
                }
            }

            WindowHeader {
                id: header
                objectName: "windowHeader"
                width: parent.width
                caption: windowCaption
            }
        }
    }

    StatusCards {
        anchors.fill: parent
        messages: statusLayer
        topOffset: (typeof topOffset.value === "number" ? topOffset.value : 0)
    }

    SafeModeBanner {
        anchors.right: parent.right
        anchors.top: parent.top
        visible: safeMode.value === true
    }
}
