import QtQuick
import Veltrin.Views.Dashboard
import Veltrin.Ui

// The memory bar's legend: per part a dot of its colour, its label and
// its amount; the items wrap (16 between items, 4 between lines).
Flow {
    id: legend

    // [{ label, bytes, color }]
    property var items: []

    spacing: 4

    Repeater {
        // By count: a new reading changes the amounts, not the delegates
        // (made again on every reading they would be drawn anew each time).
        model: legend.items.length

        Item {
            id: legendItem

            required property int index
            readonly property var modelData: legend.items[legendItem.index] ?? { // qmllint disable unqualified
                "label": "",
                "bytes": 0,
                "color": "transparent"
            }
            implicitWidth: entry.implicitWidth + 12
            implicitHeight: entry.implicitHeight

            Row {
                id: entry
                spacing: 6

                SuperellipseShape {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 1000
                    color: legendItem.modelData.color
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: legendItem.modelData.label
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    AppText.style: AppText.Caption1
                }
                Text {
                    objectName: "legendAmount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: DashboardStyle.traffic(legendItem.modelData.bytes)
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    AppText.style: AppText.Footnote
                    AppText.emphasized: true
                }
            }
        }
    }
}
