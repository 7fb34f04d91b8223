import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Dock

// The sidebar's pane at expansion `expansion` (0: the 48 px rail, 1: 220 px
// with labels): the toggle button, then the destinations with the
// selection bar. Labels fade in over the last 60 % of the widening.
Item {
    id: pane

    property real expansion: 0
    property bool expanded: false
    property var destinations: []
    property int selectedIndex: 0
    readonly property int count: destinations ? destinations.length : 0
    readonly property real bodyHeight: SidebarLayout.buttonHeight(Theme.textScale, SidebarLayout.labelSize)
    readonly property real rowHeight: bodyHeight + 4
    readonly property real labelOpacity: SidebarLayout.labelOpacity(expansion)
    readonly property bool rightToLeft: SidebarLayout.rightToLeft

    // What each destination reads of the pane (delegates see it through
    // their model data).
    readonly property var itemModel: {
        const out = [];
        for (let i = 0; i < count; ++i)
            out.push({
                "index": i,
                "glyph": destinations[i].glyph,
                "label": destinations[i].label,
                "pane": pane
            });
        return out;
    }
    function fits(label) {
        return SidebarLayout.fitsOneLine(label, labelProbe.font, SidebarLayout.labelRoom);
    }

    signal chosen(int index)
    signal toggled

    implicitWidth: SidebarLayout.width(expansion)
    width: implicitWidth

    Text {
        id: labelProbe
        visible: false
        AppText.style: AppText.Subheadline
    }

    Column {
        id: column
        width: pane.width
        topPadding: 4

        SidebarButton {
            objectName: "sidebarToggle"
            width: 40 + 2 * margin
            bodyHeight: pane.bodyHeight
            margin: SidebarLayout.margin
            isToggle: true
            tooltip: pane.expanded ? UiLocalizations.showLess : UiLocalizations.showMore
            onTapped: pane.toggled()

            GlyphIcon {
                anchors.centerIn: parent
                glyph: Glyphs.sidebar(pane.expansion)
                size: 24
                color: Theme.onSurfaceVariant
            }
        }

        Item {
            width: 1
            height: 8
        }

        Flickable {
            id: list
            width: pane.width
            height: Math.max(0, pane.height - y - 4)
            clip: true
            contentHeight: rows.height
            boundsBehavior: Flickable.StopAtBounds
            // Scrolls only when the destinations do not fit.
            interactive: contentHeight > height

            Column {
                id: rows
                width: pane.width

                Repeater {
                    model: pane.itemModel
                    delegate: SidebarButton {
                        id: destination
                        required property var modelData
                        readonly property var owner: modelData.pane
                        readonly property int index: modelData.index
                        readonly property string label: modelData.label
                        objectName: "destination" + index
                        width: owner.width
                        bodyHeight: owner.bodyHeight
                        margin: SidebarLayout.margin
                        selected: index === owner.selectedIndex
                        accessibleName: label
                        tooltip: owner.expanded && owner.expansion === 1 && owner.fits(label) ? "" : label
                        onTapped: owner.chosen(index)

                        // The row keeps its full width; the button cuts it.
                        Row {
                            width: SidebarLayout.rowWidth
                            height: destination.bodyHeight
                            layoutDirection: SidebarLayout.rightToLeft ? Qt.RightToLeft : Qt.LeftToRight
                            x: SidebarLayout.rightToLeft ? destination.width - 2 * destination.margin - width : 0

                            Item {
                                width: SidebarLayout.leadingInset
                                height: 1
                            }
                            AnimatedGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: destination.modelData.glyph
                                selected: destination.selected
                                size: 24
                                color: Theme.onSurfaceVariant
                            }
                            Item {
                                width: 12
                                height: 1
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: SidebarLayout.rowWidth - SidebarLayout.leadingInset - 24 - 24
                                text: destination.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                opacity: destination.owner.labelOpacity
                                color: Theme.onSurface
                                AppText.style: AppText.Subheadline
                            }
                        }
                    }
                }
            }

            // The selection bar: 3 px at the start side, stretching from
            // one row to the next (the end facing the move leaves first).
            SuperellipseShape {
                id: indicator
                objectName: "selectionIndicator"
                // Set when the selection changes, never bound: the handler
                // below needs the previous target.
                property int from: 0
                property int to: 0
                property real v: 1
                Component.onCompleted: {
                    from = pane.selectedIndex;
                    to = pane.selectedIndex;
                }
                readonly property point span: SidebarLayout.indicator(from, to, v, pane.rowHeight)
                visible: pane.selectedIndex >= 0 && pane.selectedIndex < pane.count
                x: pane.rightToLeft ? pane.width - 4 - width : 4
                y: span.x
                width: 3
                height: span.y
                radius: 1000
                color: Theme.primary

                NumberAnimation {
                    id: travel
                    target: indicator
                    property: "v"
                    from: 0
                    to: 1
                    duration: 320
                }
                Connections {
                    target: pane
                    function onSelectedIndexChanged() {
                        indicator.from = indicator.to;
                        indicator.to = pane.selectedIndex;
                        travel.restart();
                    }
                }
            }
        }
    }
}
