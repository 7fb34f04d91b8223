import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Scaffold

// The search bar that grows out of the search button inside the app bar:
// one pill pane holding the field (laid out at full width while the pane
// around it morphs), the page's search actions on its start side and, in
// the compact bar, Cancel on its end side, all on one goo surface that
// fades with the morph. Geometry from ScaffoldState, values from the
// frame of SearchMotion.
Item {
    id: view

    // The CommonScaffold this search belongs to.
    property var owner
    readonly property var frameState: owner.frameState
    readonly property var motion: owner.motion
    readonly property bool open: frameState.searchOpen
    readonly property bool cancel: owner.compactBar
    readonly property alias field: searchField
    readonly property Item pane: paneItem
    readonly property var folded: (owner.compactBar, frameState.foldSearchActions(owner.searchActions, owner.selectionButtons.length))
    readonly property int rowEntries: folded.buttons.length + (folded.overflow.length > 0 ? 1 : 0)
    readonly property real rowWidth: rowEntries * 44 + Math.max(0, rowEntries - 1) * 8
    readonly property var layout: frameState.barSearchLayout(width, height, cancel, rowWidth, LayoutMirroring.enabled)
    readonly property rect paneRect: (motion.time, frameState.originToField, frameState.hasOrigin,
                                      frameState.paneRect(layout.field, cancel))
    readonly property real g: Math.max(0, motion.growth)
    // How far inside the pane's edge a growing item stands (e/2 at g = 0,
    // 12 px outside at g = 1).
    readonly property real offset: 22 + (-12 - 22) * g
    readonly property real itemScale: g * motion.itemScale

    function takeFocus() {
        searchField.input.forceActiveFocus();
    }

    visible: open || motion.running
    enabled: open
    clip: true

    GooSurface {
        id: surface
        objectName: "barSearchSurface"
        anchors.fill: parent
        opacity: view.motion.surfaceFade
        glass: LiquidGlassScope.of ? LiquidGlassStyles.regular : undefined
        color: (Theme.surface, Theme.surfaceColor(SurfaceScope.raisedLevel))

        Item {
            id: paneItem
            objectName: "searchPane"
            x: view.paneRect.x
            y: view.paneRect.y
            width: view.paneRect.width
            height: view.paneRect.height
            clip: true

            GooPane {
                anchors.fill: parent
            }
            SearchField {
                id: searchField
                objectName: "barSearchField"
                x: view.LayoutMirroring.enabled ? parent.width - width : 0
                width: view.layout.field.width
                height: parent.height
                fieldHeight: 44
                opacity: view.motion.fieldContent
                edited: function (text) {
                    view.frameState.search(text);
                }
                Keys.onEscapePressed: view.owner.exitAppBarLayer()
                input.onActiveFocusChanged: {
                    if (!input.activeFocus && view.open && !view.owner.compactBar && searchField.empty)
                        view.owner.handleExitSearching();
                }
            }
            GlyphIcon {
                anchors.centerIn: parent
                visible: view.motion.paneGlyph > 0
                opacity: view.motion.paneGlyph
                glyph: BarGlyphs.search
                size: 24
                fill: 1
            }
        }

        // The search actions emerge from behind the pane's start edge.
        Row {
            id: actionsRow
            objectName: "barSearchActions"
            visible: view.rowEntries > 0
            spacing: 8
            readonly property real anchorX: view.LayoutMirroring.enabled ? view.paneRect.x + view.paneRect.width - view.offset
                                                                         : view.paneRect.x + view.offset
            x: view.LayoutMirroring.enabled ? anchorX : anchorX - width * view.itemScale
            y: view.layout.row.y + view.layout.row.height * (1 - view.itemScale) / 2
            opacity: view.motion.barItems
            transform: Scale {
                xScale: view.itemScale
                yScale: view.itemScale
            }
            Repeater {
                model: view.folded.buttons
                delegate: GooPane {
                    id: searchAction
                    required property var modelData
                    width: 44
                    height: 44
                    TonalButtonGroup {
                        extent: 44
                        TonalIconButton {
                            extent: 44
                            iconSize: 24
                            glyph: searchAction.modelData.glyph
                            name: searchAction.modelData.tooltip ?? ""
                            activated: searchAction.modelData.isLoading ? null : searchAction.modelData.onPressed
                        }
                    }
                }
            }
        }

        // Cancel (compact bar) emerges from behind the pane's end edge.
        GooPane {
            id: cancelButton
            objectName: "searchCancel"
            visible: view.cancel
            width: 44
            height: 44
            readonly property real anchorX: view.LayoutMirroring.enabled ? view.paneRect.x + view.offset
                                                                         : view.paneRect.x + view.paneRect.width - view.offset
            x: view.LayoutMirroring.enabled ? anchorX - width * view.itemScale : anchorX
            y: view.layout.field.y + 22 * (1 - view.itemScale)
            opacity: view.motion.barItems
            transform: Scale {
                xScale: view.itemScale
                yScale: view.itemScale
            }
            TonalButtonGroup {
                extent: 44
                TonalIconButton {
                    extent: 44
                    iconSize: 24
                    glyph: BarGlyphs.cross
                    name: UiLocalizations.cancel
                    activated: function () {
                        view.owner.exitAppBarLayer();
                    }
                }
            }
        }
    }
}
