import QtQuick
import Veltrin.Ui
import Veltrin.Widgets

// A section of grouped rows: an optional header, the group and an optional
// footer. Each visible row of the group is told its place (start, middle,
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

    Text {
        visible: section.title.length > 0 && group.children.length > 0
        x: 16
        width: section.width - 32
        height: visible ? implicitHeight + 32 : 0
        topPadding: 24
        bottomPadding: 8
        text: section.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 2
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Body
    }

    Column {
        id: group
        width: section.width
        onChildrenChanged: section.place()
        Component.onCompleted: section.place()
    }

    Text {
        visible: section.footer.length > 0 && group.children.length > 0
        x: 16
        width: section.width - 32
        topPadding: 8
        text: section.footer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Caption1
    }
}
