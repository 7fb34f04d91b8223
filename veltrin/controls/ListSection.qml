import QtQuick
import Veltrin.Kit
import Veltrin.Glass

// A section of grouped rows: an optional header (ListHeader), the group and
// an optional footer (ListFooter), both only while the group has rows. Each visible row of the group is told its place (start, middle,
// end, or start and end for an only row) through its `position`.
Column {
    id: section

    property string title
    property string footer
    default property alias rows: group.data

    spacing: 0

    function place() {
        const shown = [];
        for (let i = 0; i < group.children.length; ++i) {
            const child = group.children[i];
            if (child.visible && child.position !== undefined)
                shown.push(child);
        }
        for (let i = 0; i < shown.length; ++i) {
            let p = ItemPositionProvider.Middle;
            if (shown.length === 1)
                p = ItemPositionProvider.StartAndEnd;
            else if (i === 0)
                p = ItemPositionProvider.Start;
            else if (i === shown.length - 1)
                p = ItemPositionProvider.End;
            shown[i].position = p;
        }
    }

    ListHeader {
        objectName: "sectionHeader"
        visible: section.title.length > 0 && group.children.length > 0
        width: section.width
        // (Its implicit height holds its padding.)
        height: visible ? implicitHeight : 0
        title: section.title
    }

    // With glass the rows stand on one frosted surface (radius 24);
    // without, on nothing but their own frames.
    FrostedGroup {
        objectName: "sectionGroup"
        width: section.width
        height: group.height
        Column {
            id: group
            width: section.width
            onChildrenChanged: section.place()
            Component.onCompleted: section.place()
        }
    }

    ListFooter {
        objectName: "sectionFooter"
        visible: section.footer.length > 0 && group.children.length > 0
        width: section.width
        footerText: section.footer
    }
}
