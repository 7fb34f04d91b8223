import QtQuick
import Veltrin.Kit
import Veltrin.Forms

// The issues' banner pinned at the top of a scrolling editor: the list's
// header, standing while the content scrolls under it,
//   ListView { header: SliverCustomIssuesBanner { issues: editor.issues; width: list.width }
//              headerPositioning: ListView.OverlayHeader }
// with 16 at the start and end and the sections' top padding above; no
// height without an issue.
Item {
    id: sliver

    // The editor's issues (a list of issues as C++ gives it).
    property var issues: null
    readonly property real topPadding: BuildContextExtension.sectionsTopPadding(sliver)

    objectName: "sliverCustomIssuesBanner"
    implicitHeight: banner.height > 0 ? sliver.topPadding + banner.height : 0
    height: implicitHeight
    // Over the rows that scroll under it.
    z: 2

    CustomIssuesBanner {
        id: banner
        x: 16
        y: sliver.topPadding
        width: sliver.width - 32
        issues: sliver.issues
    }
}
