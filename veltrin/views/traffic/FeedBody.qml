import QtQuick
import Veltrin.Kit
import Veltrin.Scrolling
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Views.Traffic

// The body every feed page shares: the empty view or the no-results state,
// else the feed's rows in a list that follows the end while the reader is
// there (a scroll toward older rows freezes the head, a scroll back to the
// end follows again), with the scrollbar whose hint shows an entry's time,
// under the floating header and above the dock.
NullStatusSwitcher {
    id: body

    required property FeedList feed
    // The empty view's text and picture.
    property string emptyLabel
    property int illustration: Illustrations.Data
    // One row: a required `entry` (the row's map), sized to the list's width.
    property Component row
    property real spacing: 8
    // Space above the rows (a table header stands there).
    property real headerHeight: 0
    readonly property ListView list: list
    readonly property real topInset: (FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(body))

    isEmpty: feed.shownCount === 0
    isSearching: feed.searching
    // The empty view reads the body around it (6.4 lints it unbound).
    // qmllint disable unqualified
    emptyStatus: Component {
        NullStatus {
            label: body.emptyLabel
            illustration: body.illustration
        }
    }
    // qmllint enable unqualified

    ScrollToEndBox {
        id: box
        anchors.fill: parent
        anchors.topMargin: body.headerHeight > 0 ? body.topInset + body.headerHeight : 0
        following: body.feed.following
        controller: scroller
        onLeftEnd: body.feed.leaveEnd()
        onReachedEnd: body.feed.reachEnd()

        ScrollController {
            id: scroller
            objectName: "feedScroller"
            anchors.fill: parent
            // Opens at the newest entry.
            initialOffset: 1e300
            physics: FollowEndPhysics {
                follow: body.feed.following
            }

            ListView {
                id: list
                objectName: "feedList"
                anchors.fill: parent
                interactive: false
                clip: body.headerHeight > 0
                topMargin: body.headerHeight > 0 ? 0 : body.topInset
                bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 16
                spacing: body.spacing
                model: body.feed.model
                delegate: body.row
            }
        }
    }

    FloatingScrollbar {
        objectName: "feedScrollbar"
        anchors.fill: box
        target: list
        controller: scroller
        hint: function (progress) {
            return body.feed.hintAt(progress);
        }
    }
}
