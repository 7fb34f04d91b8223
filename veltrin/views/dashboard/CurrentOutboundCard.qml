import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Views.Dashboard

// The status card: the large start toggle that starts and stops the proxy,
// the group the traffic goes out through with the member it uses now, and
// the run time while the proxy runs. The toggle changes only through the
// cells: the run time turns non-null at once when a start is asked for, so
// the toggle turns while the core comes up. Nothing moves at rest; while
// running only the run-time chip changes, once a second.
DashboardCard {
    id: card

    readonly property bool running: start.value === true
    readonly property bool suspended: running && suspend.value === true
    readonly property bool allowed: allowedCell.value === true
    readonly property string group: outbound.value ? outbound.value.group : ""
    readonly property string proxy: outbound.value ? outbound.value.proxy : ""
    readonly property bool mobile: density === DashboardDensityScope.Mobile
    readonly property real toggleSize: mobile ? 104 : density === DashboardDensityScope.Compact ? 84 : 88
    readonly property real toggleColumn: mobile ? 120 : density === DashboardDensityScope.Compact ? 100 : 88
    readonly property real columnGap: density === DashboardDensityScope.Standard ? 10 : 16
    readonly property real headerGap: mobile ? 10 : density === DashboardDensityScope.Compact ? 8 : 12

    objectName: "currentOutboundCard"
    semanticLabel: L10n.tr("status")

    CellValue {
        id: start
        cell: "isStart"
    }
    CellValue {
        id: suspend
        cell: "suspend"
    }
    CellValue {
        id: runTime
        cell: "runTime"
    }
    CellValue {
        id: allowedCell
        cell: "startAllowed"
    }
    CellValue {
        id: outbound
        cell: "currentOutbound"
    }
    Command {
        id: toggle
        name: "core.toggleRunning"
    }

    Item {
        width: parent.width
        implicitHeight: Math.max(texts.implicitHeight, card.toggleSize)
        height: implicitHeight

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - card.toggleColumn - card.columnGap
            spacing: card.headerGap

            DashboardCardHeader {
                width: parent.width
                glyph: "outbound"
                title: L10n.tr("status")
                titleExtras: [
                    DashboardChip {
                        objectName: "runTimeChip"
                        visible: card.running
                        label: DashboardStyle.runTime(runTime.value)
                    }
                ]
            }
            Column {
                objectName: "outboundLines"
                width: parent.width
                visible: card.group !== ""
                spacing: 2

                Text {
                    objectName: "outboundGroup"
                    width: parent.width
                    text: card.group
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: DashboardStyle.muted
                    AppText.style: AppText.Footnote
                }
                Text {
                    objectName: "outboundProxy"
                    width: parent.width
                    text: card.proxy
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: card.running ? Theme.onSurface : Theme.onSurfaceVariant
                    AppText.style: card.mobile ? AppText.Title1 : AppText.Title2
                    AppText.emphasized: true
                }
            }
        }

        StartToggle {
            anchors.right: parent.right
            anchors.rightMargin: (card.toggleColumn - card.toggleSize) / 2
            anchors.verticalCenter: parent.verticalCenter
            diameter: card.toggleSize
            enabled: card.allowed
            running: card.running
            suspended: card.suspended
            toggled: () => toggle.run([])
        }
    }
}
