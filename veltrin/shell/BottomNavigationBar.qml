import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Dock

// The plain bottom navigation bar of the mobile layout when the dock does
// not float: a bar below the pages, one destination per item, each its
// animated glyph (filled while selected, over the selection pill) above
// its label. A press on a destination reports its index; the bar shows
// the index its owner passes.
Item {
    id: bar

    property var destinations: []
    property int selectedIndex: 0
    readonly property int count: destinations ? destinations.length : 0

    signal selected(int index)

    implicitHeight: 80
    Accessible.role: Accessible.PageTabList
    Accessible.ignored: !visible

    Rectangle {
        anchors.fill: parent
        color: Theme.surfaceColor(SurfaceScope.Card)
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.outlineVariant
    }

    Row {
        anchors.fill: parent
        layoutDirection: SidebarLayout.rightToLeft ? Qt.RightToLeft : Qt.LeftToRight

        Repeater {
            // Each row carries its bar: a delegate reads nothing from
            // outside its model.
            model: (bar.destinations || []).map((d, i) => ({
                        glyph: d.glyph,
                        label: d.label,
                        index: i,
                        owner: bar
                    }))
            delegate: Item {
                id: destination
                required property var modelData
                readonly property BottomNavigationBar owner: modelData.owner
                readonly property int index: modelData.index
                readonly property bool isSelected: index === owner.selectedIndex
                objectName: "barDestination" + index
                width: owner.count > 0 ? owner.width / owner.count : 0
                height: owner.height
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selected: isSelected
                Accessible.onPressAction: owner.selected(index)
                Accessible.ignored: !visible

                // The selection pill grows out of the glyph's centre.
                SuperellipseShape {
                    objectName: "selectionPill"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: destination.isSelected ? 64 : 32
                    height: 32
                    radius: 1000
                    opacity: destination.isSelected ? 1 : 0
                    color: Theme.role("secondaryContainer")

                    Behavior on width {
                        NumberAnimation {
                            duration: 200
                            easing.type: Easing.OutCubic
                        }
                    }
                    Behavior on opacity {
                        NumberAnimation {
                            duration: 200
                        }
                    }
                }
                AnimatedGlyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 16
                    glyph: destination.modelData.glyph
                    selected: destination.isSelected
                    size: 24
                    color: destination.isSelected ? Theme.role("onSecondaryContainer") : Theme.onSurfaceVariant
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 50
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    text: destination.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: destination.isSelected ? Theme.onSurface : Theme.onSurfaceVariant
                    AppText.style: AppText.Caption1
                    AppText.emphasized: destination.isSelected
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: destination.owner.selected(destination.index)
                }
            }
        }
    }
}
