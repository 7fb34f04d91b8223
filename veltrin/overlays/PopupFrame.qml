import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Overlays

// The content of a popup route (made by `Popups.open`): the dismiss layer
// over the whole overlay (a modal popup closes on a tap outside and blocks
// it; a non-modal one closes on any press outside and lets it through),
// the popup placed by its anchor (PopupLayout: over the anchor's end or
// start, or below a point) and the morph that draws it growing out of the
// anchor and back.
Item {
    id: frame

    property var route: null
    property Component popup: null
    property var popupProperties: ({})
    readonly property bool glass: LiquidGlassScope.of
    readonly property alias body: loader.item

    anchors.fill: parent
    SurfaceScope.level: Theme.dark ? SurfaceScope.Block : SurfaceScope.Card

    MouseArea {
        objectName: "popupDismissLayer"
        anchors.fill: parent
        onPressed: mouse => {
            if (!frame.route)
                return;
            if (!frame.route.modal) {
                frame.route.dismiss();
                mouse.accepted = false;
            }
        }
        onClicked: {
            if (frame.route && frame.route.modal)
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

            // Presses on the popup never reach the dismiss layer.
            MouseArea {
                anchors.fill: parent
            }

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
                onLoaded: applyProperties()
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
