import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Lists

// A titled settings section of animated rows: the header and footer only
// while there are rows; the group's background stays while the last rows
// leave.
Column {
    id: section

    property string title
    property string footer
    property alias model: rows.model
    property alias delegate: rows.delegate

    Text {
        visible: section.title !== "" && rows.model.length > 0
        x: 16
        width: section.width - 32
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
    // The group: with glass the rows stand on one frosted surface, which
    // stays while the last rows leave.
    FrostedGroup {
        objectName: "sectionGroup"
        width: section.width
        height: rows.height
        AnimatedEntries {
            id: rows
            width: section.width
        }
    }
    Text {
        visible: section.footer !== "" && rows.model.length > 0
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
