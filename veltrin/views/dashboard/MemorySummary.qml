import QtQuick
import Veltrin.Views.Dashboard
import Veltrin.Ui
import Veltrin.Bind

// The memory card's body: the total, the bar of the application's and
// the core's parts and their legend. Rebuilt on each reading alone.
Column {
    id: summary

    property MemoryInfoState memory
    property bool mobile: true

    readonly property var total: summary.memory ? summary.trafficParts(summary.memory.total) : ({
            "value": "0",
            "unit": "B"
        })

    function trafficParts(bytes) {
        const text = DashboardStyle.traffic(bytes);
        const space = text.lastIndexOf(" ");
        return {
            "value": text.substring(0, space),
            "unit": text.substring(space + 1)
        };
    }

    spacing: 0

    DashboardFigure {
        objectName: "memoryTotal"
        width: parent.width
        value: summary.total.value
        unit: summary.total.unit
        slot: summary.mobile ? AppText.Title1 : AppText.Title2
        unitSlot: AppText.Footnote
    }
    Item {
        width: 1
        height: summary.mobile ? 14 : 10
    }
    MemoryBar {
        objectName: "memoryBar"
        width: parent.width
        height: 8
        emptyColor: DashboardStyle.inset
        segments: summary.memory ? [{
                "bytes": summary.memory.appRss,
                "color": Theme.primary
            }, {
                "bytes": summary.memory.coreRss,
                "color": DashboardStyle.softPrimary
            }] : []
    }
    Item {
        width: 1
        height: DashboardDensityScope.density === DashboardDensityScope.Compact ? 8 : 10
    }
    MemoryLegend {
        width: parent.width
        items: summary.memory ? [{
                "label": L10n.tr("app"),
                "bytes": summary.memory.appRss,
                "color": Theme.primary
            }, {
                "label": L10n.tr("core"),
                "bytes": summary.memory.coreRss,
                "color": DashboardStyle.softPrimary
            }] : []
    }
}
