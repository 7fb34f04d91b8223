import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
import Veltrin.Views.Profiles

// The profile cards: as many columns as fit (at most 3), both gaps the
// card spacing, every card one fixed height; only the cards in view are
// built. With `revealSelected` it jumps once, the first time its page is
// active, so that the current card stands between the insets.
GridView {
    id: grid

    required property ProfilesPage profiles
    property real spacing: 8
    property bool revealSelected: false
    property bool revealed: false

    readonly property int columns: profiles.columnsFor(parent ? parent.width : 0, Theme.textScale, spacing)
    readonly property real itemHeight: (Theme.measure.generation, profiles.itemHeight(Theme.measure.textHeightOf(AppText.Headline), Theme.measure.textHeightOf(AppText.Footnote)))
    readonly property real sideInset: 16
    readonly property bool active: PageActivityScope.active

    function reveal() {
        if (!revealSelected || revealed || !active || count === 0 || width <= 0 || height <= 0)
            return;
        revealed = true;
        afterLayout.start();
    }

    // After the layout that follows: the grid knows its content then.
    Timer {
        id: afterLayout
        interval: 0
        onTriggered: {
            const offset = grid.contentY + grid.topMargin;
            const most = Math.max(0, grid.contentHeight + grid.topMargin + grid.bottomMargin - grid.height);
            const to = grid.profiles.revealOffset(grid.columns, grid.itemHeight, grid.spacing, grid.topMargin,
                                                  grid.bottomMargin, grid.height, offset, 0, most);
            if (to !== null && to !== undefined)
                grid.contentY = to - grid.topMargin;
        }
    }

    objectName: "profilesGrid"
    clip: false
    leftMargin: 0
    rightMargin: 0
    topMargin: (grid.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(grid))
    bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(grid)) + 16
    // The cells carry the gap at their right and bottom; the grid is one
    // gap wider than the cards' row so that the last gap falls outside.
    x: sideInset
    width: parent ? parent.width - 2 * sideInset + spacing : 0
    cellWidth: width / Math.max(1, columns) - 0.001
    cellHeight: itemHeight + spacing
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    model: grid.profiles.model
    onActiveChanged: reveal()
    onCountChanged: reveal()
    onHeightChanged: reveal()
    Component.onCompleted: reveal()

    // Delegates reach the view around them (6.4 lints them unbound).
    // qmllint disable unqualified
    delegate: ProfileItem {
        required property int index
        required property var lastUpdateDate
        required property string type
        width: grid.cellWidth - grid.spacing
        height: grid.itemHeight
        row: index
        profileType: type
        updated: lastUpdateDate
        profiles: grid.profiles
    }
    // qmllint enable unqualified
}
