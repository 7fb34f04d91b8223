import QtQuick
import Veltrin.Views.Dashboard
import Veltrin.Kit
import Veltrin.Bind

// The network speed card: an upload and a download tile side by side,
// each with its current speed, its chart of the last 30 seconds and its
// total. It only follows the traffic cells.
DashboardCard {
    id: card

    semanticLabel: L10n.tr("networkSpeed")

    TrafficHistory {
        id: traffic
    }

    Column {
        width: parent ? parent.width : 0
        spacing: 0

        DashboardCardHeader {
            width: parent.width
            glyph: "speedGauge"
            title: L10n.tr("networkSpeed")
        }
        Item {
            width: 1
            height: 12
        }
        Row {
            id: tiles
            width: parent.width
            spacing: 10

            SpeedTile {
                width: (tiles.width - tiles.spacing) / 2
                upload: true
                history: traffic
                speed: traffic.currentUp
                total: traffic.totalUp
                values: traffic.up
                version: traffic.version
                capacity: traffic.capacity
            }
            SpeedTile {
                width: (tiles.width - tiles.spacing) / 2
                upload: false
                history: traffic
                speed: traffic.currentDown
                total: traffic.totalDown
                values: traffic.down
                version: traffic.version
                capacity: traffic.capacity
            }
        }
    }
}
