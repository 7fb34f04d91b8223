import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Dock

// The mobile view's page navigation: a floating pill at the bottom edge
// holding one item per destination, with a lens on the selected one that
// the user slides across the navBar. It reports the chosen index (`selected`)
// and holds no page state; the shell passes `selectedIndex` back.
// `destinations`: a list of { glyph, label }.
Item {
    id: dock

    property var destinations: []
    property int selectedIndex: 0
    readonly property int count: destinations ? destinations.length : 0
    // 52 plus the scaled 10 (62 at text scale 1).
    readonly property real barHeight: 52 + 10 * Theme.textScale
    // The safe area's bottom padding (none on the desktop), at least 21.
    readonly property real bottomMargin: 21
    // What the dock covers at the bottom of the view (not the 8 px above).
    readonly property real inset: barHeight + bottomMargin
    readonly property bool glass: navBar.glass
    readonly property bool glassLens: navBar.glassLens
    readonly property bool rightToLeft: SidebarLayout.rightToLeft
    readonly property FloatingNavigationBar bar: navBar

    signal selected(int index)

    implicitWidth: 360 + 42
    implicitHeight: barHeight + 8 + bottomMargin

    // The label style, measured once per change of texts or theme.
    Text {
        id: labelProbe
        visible: false
        text: "X"
        AppText.size: 10
        AppText.lineHeight: 14.5
        AppText.weight: 500
    }
    readonly property var labels: {
        const out = [];
        for (let i = 0; i < count; ++i)
            out.push(destinations[i].label);
        return out;
    }
    readonly property real maxLabelWidth: navBar.maxLabelWidth(labels, labelProbe.font)
    readonly property real maxLabelHeight: count > 0 ? labelProbe.implicitHeight : 0

    PressTransform {
        id: press
        readonly property real room: Math.max(0, dock.width - 42)
        width: dock.count < 5 ? Math.min(86 * dock.count + 16, room) : room
        height: dock.barHeight
        x: 21 + (room - width) / 2
        y: 8
        lift: navBar.swell
        press: navBar.swell
        pull: Qt.point(navBar.stretch, 0)
        grow: 16

        FloatingNavigationBar {
            id: navBar
            anchors.fill: parent
            count: dock.count
            selectedIndex: dock.selectedIndex
            rightToLeft: dock.rightToLeft
            onSelected: index => dock.selected(index)

            // The surface: glass, or a solid pill over two soft shadows.
            SuperellipseShape {
                visible: !dock.glass
                x: 0
                y: 8
                width: parent.width
                height: parent.height
                radius: 1000
                softness: 24
                color: Qt.rgba(0, 0, 0, 0.08 * (Theme.dark ? 3 : 1))
            }
            SuperellipseShape {
                visible: !dock.glass
                y: 1
                width: parent.width
                height: parent.height
                radius: 1000
                softness: 3
                color: Qt.rgba(0, 0, 0, 0.04 * (Theme.dark ? 3 : 1))
            }
            SuperellipseShape {
                visible: !dock.glass
                anchors.fill: parent
                radius: 1000
                color: Theme.dark ? Theme.components.block : Theme.components.card
            }
            LiquidGlass {
                visible: dock.glass
                anchors.fill: parent
                radius: height / 2
                style: LiquidGlassStyles.pill
                // The press glow under the finger, from the bar's springs.
                glow: navBar.glow
            }

            Item {
                id: contentBox
                x: 4
                y: 4
                width: navBar.width - 8
                height: navBar.height - 8

                readonly property real labelRoom: navBar.step - 4
                readonly property real labelScale: labelRoom < dock.maxLabelWidth
                    ? Math.max(labelRoom / dock.maxLabelWidth, 0.9) : 1
                readonly property bool split: dock.glassLens && navBar.lifted && dock.count > 0
                // The lens from the start edge.
                readonly property rect lens: {
                    const r = navBar.lensRect;
                    return dock.rightToLeft ? Qt.rect(width - r.x - r.width, r.y, r.width, r.height) : r;
                }
                // What each item reads of the row (delegates see it through
                // their model data).
                readonly property int selectedItem: Math.max(0, Math.min(dock.selectedIndex, dock.count - 1))
                readonly property real maxLabelWidth: dock.maxLabelWidth
                readonly property real labelHeight: dock.maxLabelHeight
                readonly property var itemModel: {
                    const out = [];
                    for (let i = 0; i < dock.count; ++i)
                        out.push({
                            "index": i,
                            "glyph": dock.destinations[i].glyph,
                            "label": dock.destinations[i].label,
                            "row": contentBox,
                            "bar": navBar
                        });
                    return out;
                }
                function choose(i) {
                    dock.selected(i);
                }
                function itemX(i) {
                    return dock.rightToLeft ? width - navBar.inset - (i + 1) * navBar.step : navBar.inset + i * navBar.step;
                }

                // The lens under the items: a tinted pill that fades while
                // the glass lens lifts, or a raised surface without glass.
                SuperellipseShape {
                    id: lensPill
                    visible: dock.count > 0
                    x: contentBox.lens.x
                    y: contentBox.lens.y
                    width: contentBox.lens.width
                    height: contentBox.lens.height
                    radius: 1000
                    readonly property real lift: dock.glassLens ? Math.max(0, Math.min(1, navBar.lift)) : 0
                    // The secondary colour at tone 90 (light) or 4 (dark);
                    // a function of the theme, so taken again on each change.
                    property color tinted: toned()
                    function toned() {
                        const secondary = Theme.role("secondary");
                        return Theme.shiftTone(secondary, (Theme.dark ? 4 : 90) - Theme.tone(secondary));
                    }
                    Connections {
                        target: Theme
                        function onChanged() {
                            lensPill.tinted = lensPill.toned();
                        }
                    }
                    color: dock.glass ? Theme.withOpacity(tinted, 0.85 * (1 - lift))
                                      : (Theme.dark ? Theme.components.inset : Theme.components.block)
                }

                // While held at ultra quality: a glass lens over it, with
                // its shadow (8 px down, 5 px soft) growing with the lift.
                SuperellipseShape {
                    visible: dock.glassLens && dock.count > 0 && navBar.lift > 0
                    x: contentBox.lens.x
                    y: contentBox.lens.y + 8
                    width: contentBox.lens.width
                    height: contentBox.lens.height
                    radius: 1000
                    softness: 5
                    color: Qt.rgba(0, 0, 0, (Theme.dark ? 3 : 1) * 0.055 * Math.max(0, Math.min(1, navBar.lift)))
                }
                LiquidGlass {
                    visible: dock.glassLens && dock.count > 0 && navBar.lift > 0
                    x: contentBox.lens.x
                    y: contentBox.lens.y
                    width: contentBox.lens.width
                    height: contentBox.lens.height
                    radius: height / 2
                    style: LiquidGlassStyles.lens.scale(Math.max(0, Math.min(1, navBar.lift)))
                }

                Repeater {
                    model: contentBox.itemModel
                    delegate: DockItem {
                        required property var modelData
                        row: modelData.row
                        bar: modelData.bar
                        itemIndex: modelData.index
                        glyph: modelData.glyph
                        label: modelData.label
                        selected: modelData.index === modelData.row.selectedItem
                        part: modelData.row.split ? DockItem.Outside : DockItem.Both
                        onActivated: modelData.row.choose(modelData.index)
                    }
                }

                // While lifted at ultra quality: the items inside the lens
                // seen through a second glass pane (no input, no semantics).
                Item {
                    visible: contentBox.split
                    anchors.fill: parent
                    enabled: false
                    Accessible.ignored: true

                    Repeater {
                        model: contentBox.split ? contentBox.itemModel : []
                        delegate: DockItem {
                            required property var modelData
                            row: modelData.row
                            bar: modelData.bar
                            itemIndex: modelData.index
                            glyph: modelData.glyph
                            label: modelData.label
                            part: DockItem.Inside
                        }
                    }

                    LiquidGlass {
                        x: contentBox.lens.x
                        y: contentBox.lens.y
                        width: contentBox.lens.width
                        height: contentBox.lens.height
                        radius: height / 2
                        style: LiquidGlassStyles.lensContent.scale(Math.max(0, Math.min(1, navBar.lift)))
                    }
                }
            }
        }
    }
}
