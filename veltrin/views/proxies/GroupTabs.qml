import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Views.Proxies

// The strip of group tabs above the tab style's pager: one pill per group,
// measured once per list of names and text scale; the selected tab is kept
// in the middle; while the strip overflows its end fades out (by how much
// is left to scroll) and a button lists every group. `selected` follows the
// pager's position (a swipe moves the highlight half-way through); a tap
// or a pick from the list calls `select(index)`.
Item {
    id: tabs

    property var names: []
    // The pager's position in pages (a fraction while it moves).
    property real position: 0
    property int currentIndex: 0
    property var select: null
    readonly property int selected: Math.max(0, Math.min(names.length - 1, moving ? Math.round(position) : currentIndex))
    property bool moving: false
    // Judged on the whole row (the tabs and both paddings), so the list
    // button it shows does not decide it again.
    readonly property bool overflowing: extents.total + 32 > width + 0.5
    readonly property real fade: strip.maxExtent > 0 ? strip.edgeFade : 0

    implicitHeight: TonalButtonTheme.extent
    objectName: "groupTabs"

    function choose(index) {
        if (typeof select !== "function")
            return;
        const call = select;
        call(index);
    }
    function reveal(animated) {
        if (strip.width <= 0 || tabs.selected < 0)
            return;
        const target = extents.revealOffset(tabs.selected, strip.width, strip.maxExtent);
        if (target === null || target === undefined)
            return;
        if (animated) {
            scrollMotion.to = target;
            scrollMotion.restart();
        } else {
            scrollMotion.stop();
            strip.contentX = target;
        }
    }
    onSelectedChanged: reveal(true)
    // A strip that starts or stops overflowing, or is new, reveals the
    // selected tab at once once its new layout is in.
    onOverflowingChanged: revealNow.restart()
    Component.onCompleted: revealNow.restart()
    Timer {
        id: revealNow
        interval: 0
        onTriggered: tabs.reveal(false)
    }

    ProxiesTabStrip {
        id: extents
        names: tabs.names
        measure: Theme.measure
    }

    Item {
        id: stripBox
        anchors.left: parent.left
        anchors.right: more.visible ? more.left : parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        ListView {
            id: strip
            objectName: "groupTabStrip"
            readonly property real maxExtent: Math.max(0, contentWidth - width)
            readonly property real edgeFade: extents.edgeFade(maxExtent, contentX)
            anchors.fill: parent
            orientation: ListView.Horizontal
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // qmllint disable unqualified
            header: Item {
                width: 16
            }
            footer: Item {
                width: tabs.overflowing ? 0 : 16
            }
            model: tabs.names
            delegate: Item {
                id: tab
                required property int index
                required property string modelData
                width: (extents.widths[index] ?? 0) + (index < tabs.names.length - 1 ? 8 : 0)
                height: strip.height
                CommonCard {
                    id: pill
                    objectName: "groupTab"
                    width: extents.widths[tab.index] ?? 0
                    height: tab.height
                    radius: height / 2
                    glass: false
                    selected: tab.index === tabs.selected
                    selectedFill: true
                    name: tab.modelData
                    activated: () => tabs.choose(tab.index)
                    Text {
                        anchors.centerIn: parent
                        width: pill.width - 32
                        horizontalAlignment: Text.AlignHCenter
                        text: tab.modelData
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.ignored: true
                        AppText.style: AppText.Subheadline
                        AppText.emphasized: true
                        color: pill.foregroundColor
                        Behavior on color {
                            ColorAnimation {
                                duration: 200
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
            NumberAnimation {
                id: scrollMotion
                target: strip
                property: "contentX"
                duration: 300
                easing.type: Easing.OutCubic
            }
        }
        // The strip drawn through the end fade (nothing glass stands in it).
        ShaderEffectSource {
            id: capture
            anchors.fill: strip
            sourceItem: strip
            hideSource: tabs.fade > 0
            visible: false
        }
        ShaderEffect {
            anchors.fill: strip
            visible: tabs.fade > 0
            property variant source: capture
            property real solid: strip.width > 0 ? Math.max(0, 1 - 24 / strip.width) : 1
            property real fade: tabs.fade
            fragmentShader: "qrc:/veltrin/views/proxies/shaders/tab_fade.frag.qsb"
        }
    }

    TonalIconButton {
        id: more
        objectName: "groupTabsMore"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: tabs.overflowing
        glyph: "chevronDown"
        name: L10n.tr("proxyGroup")
        activated: () => tabs.openList()
    }

    function openList() {
        const rect = more.mapToItem(null, 0, 0, more.width, more.height);
        Popups.open(more, groupList, {}, rect, {
            "placement": PopupPlacement.OverAnchorEnd
        });
    }
    Component {
        id: groupList
        CommonPopupMenu {
            maxVisibleItems: 7
            // qmllint disable unqualified
            items: tabs.names.map((name, index) => ({
                        "label": name,
                        "checked": index === tabs.selected,
                        "action": () => tabs.choose(index)
                    }))
            // qmllint enable unqualified
        }
    }
}
