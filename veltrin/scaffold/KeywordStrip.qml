import QtQuick
import Veltrin.Controls

// The keyword chips under the bar: a horizontal strip, 16 px at both ends
// and 8 between; each chip's delete button removes its keyword (the chip
// shows the user's text as plain text).
ListView {
    id: strip

    property var keywords: []
    // The frame's state (deleteKeyword).
    property var owner

    height: 36
    orientation: ListView.Horizontal
    spacing: 8
    leftMargin: 16
    rightMargin: 16
    clip: true
    model: keywords.map(keyword => ({
                "keyword": keyword,
                "owner": strip.owner,
                "maxWidth": Math.max(0, strip.width - 32)
            }))

    delegate: Item {
        id: entry
        required property var modelData
        objectName: "keyword:" + modelData.keyword
        width: chip.width
        height: 36

        CommonChip {
            id: chip
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, entry.modelData.maxWidth)
            label: entry.modelData.keyword
            deleted: function () {
                entry.modelData.owner.deleteKeyword(entry.modelData.keyword);
            }
        }
    }
}
