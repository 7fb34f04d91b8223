import QtQuick
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Overlays
import Veltrin.Scaffold

// The app bar's action row as folded by the frame's state: the group of
// the first two buttons (the search button first when there is one), the
// single buttons, the overflow button. The item holding the search button
// swells with the morph; the others fade under the open search.
Row {
    id: row

    // The CommonScaffold this row belongs to.
    property var owner
    readonly property var frameState: owner.frameState
    readonly property var motion: owner.motion
    readonly property bool barSearch: owner.barSearch
    readonly property var groupButtons: frameState.groupButtons
    readonly property var singleButtons: frameState.singleButtons
    readonly property bool hasOverflow: frameState.overflowItems.length > 0
    readonly property var selection: frameState.sorting ? [] : owner.selectionButtons
    // The page's own action views (none in sort mode).
    readonly property var extraViews: {
        const views = [];
        const given = owner.extraActions;
        for (let i = 0; !frameState.sorting && i < given.length; ++i)
            views.push({
                    "view": given[i],
                    "row": row
                });
        return views;
    }
    // The first item (it holds the search button) and the search button
    // inside the group, for measuring the morph's origin.
    function swellItem() {
        return frameState.searchButton ? (groupButtons.length > 0 ? group : singles.itemAt(0)) : null;
    }
    function leadItem() {
        return frameState.searchInGroup ? groupRepeater.itemAt(0) : null;
    }
    readonly property var swell: (motion.time, frameState.originToField,
                                  frameState.swellOf(groupButtons.length > 0 ? groupButtons.length * 44 : 44,
                                                     groupButtons.length > 0 ? 44 : 0,
                                                     groupButtons.length === 0,
                                                     motion.swell + motion.actionsSwell))

    spacing: 8
    enabled: !frameState.searchOpen
    LayoutMirroring.childrenInherit: true

    TonalButtonGroup {
        id: group
        objectName: "barGroup"
        visible: row.groupButtons.length > 0
        extent: 44
        opacity: row.barSearch ? (row.frameState.searchButton ? row.motion.leadItem : row.motion.actionsFade) : 1
        transform: [
            Scale {
                origin.x: group.width / 2
                origin.y: group.height / 2
                xScale: row.frameState.searchInGroup ? row.swell.scale : 1
                yScale: xScale
            }
        ]

        Repeater {
            id: groupRepeater
            model: row.groupButtons.map((data, index) => ({
                        "data": data,
                        "lead": row.frameState.searchInGroup && index === 0,
                        "row": row
                    }))
            delegate: TonalIconButton {
                required property var modelData
                readonly property real collapse: modelData.lead ? modelData.row.motion.leadCollapse : 0
                objectName: modelData.lead ? "searchButton" : "barButton"
                extent: 44
                iconSize: 24
                width: 44 * (1 - collapse)
                clip: collapse > 0
                opacity: modelData.lead ? modelData.row.motion.leadGlyph : 1
                glyph: modelData.data.glyph
                name: modelData.data.tooltip ?? ""
                activated: modelData.data.isLoading ? null : modelData.data.onPressed
            }
        }
    }

    Repeater {
        id: singles
        model: row.singleButtons.map((data, index) => ({
                    "data": data,
                    "lead": row.frameState.searchButton && row.groupButtons.length === 0 && index === 0,
                    "row": row
                }))
        delegate: TonalButtonGroup {
            id: single
            required property var modelData
            extent: 44
            opacity: modelData.row.barSearch ? (modelData.lead ? modelData.row.motion.leadItem : modelData.row.motion.actionsFade) : 1
            transform: [
                Translate {
                    x: single.modelData.lead ? single.modelData.row.swell.dx : 0
                },
                Scale {
                    origin.x: single.width / 2
                    origin.y: single.height / 2
                    xScale: single.modelData.lead ? single.modelData.row.swell.scale : 1
                    yScale: xScale
                }
            ]
            TonalIconButton {
                objectName: single.modelData.lead ? "searchButton" : "barButton"
                extent: 44
                iconSize: 24
                opacity: single.modelData.lead ? single.modelData.row.motion.leadGlyph : 1
                glyph: single.modelData.data.glyph
                name: single.modelData.data.tooltip ?? ""
                activated: single.modelData.data.isLoading ? null : single.modelData.data.onPressed
            }
        }
    }

    // The selection's buttons: the first two in a group, the rest single.
    TonalButtonGroup {
        objectName: "selectionGroup"
        visible: row.selection.length > 0
        extent: 44
        opacity: row.barSearch ? row.motion.actionsFade : 1
        Repeater {
            model: row.selection.slice(0, 2)
            delegate: TonalIconButton {
                required property var modelData
                extent: 44
                iconSize: 24
                glyph: modelData.glyph
                name: modelData.tooltip ?? ""
                activated: modelData.isLoading ? null : modelData.onPressed
            }
        }
    }
    Repeater {
        model: row.selection.slice(2)
        delegate: TonalButtonGroup {
            id: selectionSingle
            required property var modelData
            extent: 44
            TonalIconButton {
                extent: 44
                iconSize: 24
                glyph: selectionSingle.modelData.glyph
                name: selectionSingle.modelData.tooltip ?? ""
                activated: selectionSingle.modelData.isLoading ? null : selectionSingle.modelData.onPressed
            }
        }
    }

    // The page's own action views, each in its own press.
    Repeater {
        model: row.extraViews
        delegate: ElasticPress {
            id: extra
            required property var modelData
            objectName: "extraAction"
            implicitWidth: extraView.implicitWidth
            implicitHeight: extraView.implicitHeight
            width: implicitWidth
            height: implicitHeight
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            pressEnabled: true
            pullFromEdges: false
            grow: 16
            opacity: modelData.row.barSearch ? modelData.row.motion.actionsFade : 1
            Loader {
                id: extraView
                sourceComponent: extra.modelData.view
            }
        }
    }

    // The overflow menu: the popup box opens it on a press (the press slides
    // on into the menu); a frame given its own opener (`menuOpener`) gets
    // the entries instead.
    Item {
        id: overflowSlot
        objectName: "overflowButton"
        readonly property bool custom: typeof row.owner.menuOpener === "function"
        visible: row.hasOverflow
        width: 44
        height: 44
        opacity: row.barSearch ? row.motion.actionsFade : 1

        CommonPopupBox {
            id: overflow
            visible: !overflowSlot.custom
            enabled: visible
            popup: overflowMenu
            TonalButtonGroup {
                extent: 44
                TonalIconButton {
                    objectName: "moreBoxButton"
                    extent: 44
                    iconSize: 24
                    glyph: BarGlyphs.more
                    name: UiLocalizations.more
                    activated: function () {
                        overflow.open();
                    }
                }
            }
        }

        TonalButtonGroup {
            visible: overflowSlot.custom
            extent: 44
            TonalIconButton {
                objectName: "moreButton"
                extent: 44
                iconSize: 24
                glyph: BarGlyphs.more
                name: UiLocalizations.more
                activated: function () {
                    row.owner.openMenu(overflowSlot);
                }
            }
        }
    }

    // The menu reads the row's state (a component of this file sees its
    // ids; the 6.4 linter does not know that).
    Component {
        id: overflowMenu
        OverflowMenu {
            owner: row.frameState // qmllint disable unqualified
        }
    }
}
