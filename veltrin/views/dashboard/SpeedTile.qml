import QtQuick
import Veltrin.Views.Dashboard
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind

// One direction of the network speed card: the arrow and label, the
// current speed, the total, over the chart of the last samples, which runs
// 2 px past the tile's left, right and bottom edges into its rounded cut.
Item {
    id: tile

    property bool upload: true
    property real speed: 0
    property real total: 0
    property var values: []
    property int version: 0
    property int capacity: 30
    property TrafficHistory history

    readonly property real textScale: DashboardDensityScope.textScale
    // In one column the chart grows with the tile; in the wide layout it
    // keeps the wide speed card's height (62 compact, 88 otherwise), so a
    // card that spans a whole row does not grow with it.
    readonly property int density: DashboardDensityScope.density
    readonly property real chartHeight: density === DashboardDensityScope.Compact
                                        ? 62 : density === DashboardDensityScope.Standard
                                          ? 88 : history ? history.chartHeight(width, textScale) : 36
    readonly property var speedFigure: history ? history.figure(speed) : ({
            "value": "0",
            "unit": "B/s"
        })
    // Upload charts in the soft primary, download in the primary.
    readonly property color chartColor: upload ? DashboardStyle.softPrimary : Theme.primary

    implicitHeight: 14 + text.implicitHeight + chartHeight - 2 + 12

    SuperellipseShape {
        anchors.fill: parent
        radius: 22
        color: DashboardStyle.block
    }

    LineChart {
        objectName: tile.upload ? "uploadChart" : "downloadChart"
        x: -2
        y: tile.height - tile.chartHeight + 2
        width: tile.width + 4
        height: tile.chartHeight
        points: tile.values
        version: tile.version
        maxPoints: tile.capacity
        minScale: 8192
        color: tile.chartColor
        clipInset: 2
        clipRadius: 22
    }

    Column {
        id: text
        x: 16
        y: 14
        width: tile.width - 32
        spacing: 0

        Row {
            width: parent.width
            spacing: 4

            GlyphIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: tile.upload ? "arrowUp" : "arrowDown"
                size: 16
                color: tile.upload ? Theme.onSurfaceVariant : Theme.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20
                text: tile.upload ? L10n.tr("upload") : L10n.tr("download")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Footnote
                AppText.emphasized: true
            }
        }
        Item {
            width: 1
            height: 4
        }
        DashboardFigure {
            objectName: tile.upload ? "uploadSpeed" : "downloadSpeed"
            width: parent.width
            value: tile.speedFigure.value
            unit: tile.speedFigure.unit
            slot: AppText.Title1
            unitSlot: AppText.Footnote
        }
        Text {
            objectName: tile.upload ? "uploadTotal" : "downloadTotal"
            readonly property var labelStyle: DashboardStyle.textStyle(DashboardStyle.Label)
            width: parent.width
            text: L10n.tr("trafficTotal", [DashboardStyle.traffic(tile.total)])
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: labelStyle.muted ? DashboardStyle.muted : Theme.onSurface
            AppText.style: labelStyle.slot
            AppText.emphasized: labelStyle.emphasized
        }
    }
}
