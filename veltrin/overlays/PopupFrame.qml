import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Overlays

// The content of a popup route (made by `Popups.open`): the dismiss layer
// over the whole overlay (a modal popup closes on a tap outside and blocks
// it; a non-modal one closes on any press outside and lets it through),
// the popup placed by its anchor (PopupLayout: over the anchor's end or
// start, or below a point) and the morph that draws it growing out of the
// anchor and back. A modal popup takes keyboard focus into its body while
// it is open (a body with `takeFocus()` places it itself) and gives it back
// to where it was (the anchor) once it is popped; a non-modal one (an
// editor's context menu, closed by typing) leaves focus where it is.
Item {
    id: frame

    property var route: null
    property Component popup: null
    property var popupProperties: ({})
    readonly property bool glass: LiquidGlassScope.of
    readonly property alias body: loader.item

    // Where focus was when the popup opened.
    property Item focusBefore: null
    property bool focusRestored: false
    property bool tookFocus: false

    function restoreFocus() {
        if (focusRestored)
            return;
        focusRestored = true;
        if (!tookFocus)
            return;
        const now = frame.Window.activeFocusItem;
        // Focus taken elsewhere meanwhile stays there (the popped route's
        // items may have lost it to the window already).
        let inside = !now || now === frame.Window.contentItem;
        for (let p = now; p && !inside; p = p.parent)
            inside = p === frame;
        if (inside && focusBefore)
            focusBefore.forceActiveFocus(Qt.OtherFocusReason);
    }

    Component.onCompleted: focusBefore = frame.Window.activeFocusItem
    Timer {
        id: focusLater
        interval: 0
        onTriggered: {
            const item = frame.body;
            if (!item || frame.focusRestored || !frame.route || !frame.route.modal)
                return;
            frame.tookFocus = true;
            if (typeof item.takeFocus === "function")
                item.takeFocus();
            else
                item.forceActiveFocus(Qt.OtherFocusReason);
        }
    }
    Connections {
        target: frame.route
        function onCurrentChanged() {
            if (frame.route && !frame.route.current)
                frame.restoreFocus();
        }
    }

    anchors.fill: parent
    SurfaceScope.level: Theme.dark ? SurfaceScope.Block : SurfaceScope.Card

    // A screen reader reaches it as the button that closes the popup.
    MouseArea {
        id: dismissLayer
        objectName: "popupDismissLayer"
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: UiLocalizations.close
        Accessible.ignored: !visible
        Accessible.onPressAction: {
            if (frame.route)
                frame.route.dismiss();
        }
        // Presses on the popup that its body leaves are held here, never
        // dismissing.
        function onPopup(mouse) {
            const p = morph.mapFromItem(dismissLayer, mouse.x, mouse.y);
            return morph.contains(p);
        }
        onPressed: mouse => {
            if (!frame.route || onPopup(mouse))
                return;
            if (!frame.route.modal) {
                frame.route.dismiss();
                mouse.accepted = false;
            }
        }
        onClicked: mouse => {
            if (frame.route && frame.route.modal && !onPopup(mouse))
                frame.route.dismiss();
        }
    }

    PopupLayout {
        id: layout
        anchors.fill: parent
        anchor: frame.route ? layout.mapFromItem(null, frame.route.anchorRect) : Qt.rect(0, 0, 0, 0)
        placement: frame.route ? frame.route.placement : PopupPlacement.OverAnchorEnd
        hasAvoid: frame.route ? frame.route.hasAvoid : false
        avoid: frame.route && frame.route.hasAvoid ? layout.mapFromItem(null, frame.route.avoid) : Qt.rect(0, 0, 0, 0)
        popup: morph

        PopupMorph {
            id: morph
            objectName: "popupMorph"
            route: frame.route
            content: loader
            implicitWidth: loader.implicitWidth
            implicitHeight: loader.implicitHeight
            surfaceColor: Theme.surfaceColor(Theme.dark ? SurfaceScope.Block : SurfaceScope.Card)
            shadows: LiquidGlassStyles.menuShadows
            glass: frame.glass
            regularStyle: LiquidGlassStyles.regular
            menuStyle: LiquidGlassStyles.menu
            rim: AlertLooks.menuRim(Theme.dark)

            Loader {
                id: loader
                sourceComponent: frame.popup
                // Blurred through a layer only while the platter shows:
                // the body's cards then draw no glass (glass never stands
                // in an offscreen layer).
                layer.enabled: morph.contentBlur >= 0.1 && frame.route !== null && frame.route.platter
                layer.smooth: true
                layer.textureSize: morph.blurTextureSize
                // The effect reads the sigma from here (through its source).
                property real blurSigma: morph.contentBlur
                layer.effect: ContentBlur {}
                // The body may load before the frame has its properties
                // (they arrive one by one): whichever comes last applies them.
                function applyProperties() {
                    if (!item)
                        return;
                    const props = frame.popupProperties || {};
                    for (const key in props) {
                        if (key in item)
                            item[key] = props[key];
                    }
                    if ("route" in item)
                        item.route = frame.route;
                }
                onLoaded: {
                    applyProperties();
                    // After the properties that may still come one by one.
                    focusLater.start();
                }
                Connections {
                    target: frame
                    function onPopupPropertiesChanged() {
                        loader.applyProperties();
                    }
                    function onRouteChanged() {
                        loader.applyProperties();
                    }
                }
                Binding {
                    when: loader.item && ("maxHeight" in loader.item)
                    target: loader.item
                    property: "maxHeight"
                    value: layout.maxHeight
                }
            }
        }
    }
}
