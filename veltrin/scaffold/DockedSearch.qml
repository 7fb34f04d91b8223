import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Scaffold

// The search docked at the bottom of phone sub-pages and sheets: a 48 px
// field on a goo surface; while the field is in use (focused or holding
// text) it gives up 60 px at its end to a Cancel button that slides and
// scales in (450 ms along the search spring's curve).
Item {
    id: view

    // The CommonScaffold this search belongs to.
    property var owner
    readonly property alias field: searchField
    readonly property bool active: searchField.input.activeFocus || !searchField.empty
    // The tween's value along the curve; may overshoot.
    readonly property real v: ScaffoldMeasures.searchCurve(tween.value)
    readonly property real b: Math.max(0, v)

    height: 48 + 16
    onActiveChanged: active ? tween.forward() : tween.reverse()

    Controller {
        id: tween
        duration: Motion.reduced ? 0 : 450
    }

    GooSurface {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        glass: LiquidGlassScope.of ? LiquidGlassStyles.pill : undefined
        color: (Theme.surface, Theme.surfaceColor(Theme.dark ? SurfaceScope.Block : SurfaceScope.Card))
        // None on glass; the solid bar casts two soft ones.
        shadows: LiquidGlassScope.of ? [] : ScaffoldMeasures.dockShadows(Theme.dark)

        // The sliding Cancel is clipped here, the shadows around the
        // surface are not.
        Item {
            objectName: "dockedSearchClip"
            anchors.fill: parent
            clip: true

            Item {
                width: parent.width - view.b * 60
                height: 48
                GooPane {
                    anchors.fill: parent
                }
                SearchField {
                    id: searchField
                    objectName: "dockedSearchField"
                    anchors.fill: parent
                    fieldHeight: 48
                    edited: function (text) {
                        const handler = view.owner.searchHandler;
                        if (typeof handler === "function")
                            handler(text);
                    }
                }
            }

            GooPane {
                objectName: "dockedCancel"
                width: 48
                height: 48
                x: parent.width - 48 + 24 * (1 - view.v)
                opacity: Math.max(0, Math.min(1, (view.v - 0.5) / 0.4))
                enabled: view.active
                transform: Scale {
                    origin.y: 24
                    xScale: view.b
                    yScale: view.b
                }
                TonalButtonGroup {
                    extent: 48
                    TonalIconButton {
                        extent: 48
                        iconSize: 24
                        glyph: BarGlyphs.cross
                        name: UiLocalizations.cancel
                        activated: function () {
                            searchField.text = "";
                            view.owner.dropSearchFocus();
                        }
                    }
                }
            }
        }
    }
}
