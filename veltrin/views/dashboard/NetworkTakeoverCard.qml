import QtQuick
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Views.Dashboard

// How the machine's traffic reaches the core: the system proxy above TUN.
// The system-proxy row is off and inert while the subscription allows only
// TUN (its stored flag stays); turning TUN on or off while the subscription
// manages it asks first. The rows only write settings; the managers carry
// the change out. Both rows show their icons only when both titles fit.
DashboardCard {
    id: card

    readonly property bool systemProxy: systemProxyCell.value === true
    readonly property bool allowed: allowedCell.value !== false
    readonly property bool tun: tunCell.value === true
    readonly property int port: portCell.value ?? 0
    readonly property var proxyRow: Takeover.row("systemProxy", systemProxy, allowed, tun, port)
    readonly property var tunRow: Takeover.row("tun", systemProxy, allowed, tun, port)
    // Both rows show their badges only when both titles fit beside them.
    readonly property bool iconFits: DashboardLayout.switchRowIconFits(2 * 11, [L10n.tr("systemProxy"), L10n.tr("tun")], 38, contentItem.width)

    function subtitleOf(row) {
        switch (row.subtitleKey) {
        case "managedByProvider":
            return L10n.tr("managedByProvider");
        case "portValue":
            return L10n.tr("portValue", [row.port]);
        case "enabled":
            return L10n.tr("enabled");
        default:
            return L10n.tr("disabled");
        }
    }
    function setSystemProxy(value) {
        write.run(["networkSetting", "systemProxy", value]);
    }
    function setTun(value) {
        writeTun.run([value]);
    }

    objectName: "networkTakeoverCard"
    semanticLabel: L10n.tr("networkTakeover")

    CellValue {
        id: systemProxyCell
        cell: "networkSetting"
        field: "systemProxy"
    }
    CellValue {
        id: allowedCell
        cell: "systemProxyAllowed"
    }
    CellValue {
        id: tunCell
        cell: "patchClashConfig"
        field: "tun.enable"
    }
    CellValue {
        id: portCell
        cell: "patchClashConfig"
        field: "mixedPort"
    }
    CellValue {
        id: tunReleasable
        cell: "settingReleasable"
        argument: "clash.tun.enable"
    }
    Command {
        id: write
        name: "settings.write"
    }
    Command {
        id: writeTun
        name: "takeover.setTun"
    }
    Command {
        id: release
        name: "managedSettings.release"
    }

    Column {
        width: parent.width
        spacing: 8

        DashboardCardHeader {
            width: parent.width
            glyph: "takeover"
            title: L10n.tr("networkTakeover")
        }
        DashboardSwitchRow {
            objectName: "systemProxyRow"
            width: parent.width
            glyph: "takeover"
            title: L10n.tr("systemProxy")
            subtitle: card.subtitleOf(card.proxyRow)
            value: card.proxyRow.value
            changed: card.proxyRow.locked ? null : v => card.setSystemProxy(v)
            tapped: card.proxyRow.locked ? null : () => card.setSystemProxy(!card.proxyRow.value)
            iconExtent: 38
            radius: 20
            padding: card.iconFits ? 10 : 14
            showIcon: card.iconFits
        }
        ContextMenuRegion {
            width: parent.width
            height: tunRowItem.height
            menuItems: tunReleasable.value === true ? [{
                    "label": L10n.tr("returnToProvider"),
                    "action": () => release.run(["clash.tun.enable"])
                }] : []

            DashboardSwitchRow {
                id: tunRowItem
                objectName: "tunRow"
                width: parent.width
                glyph: "shield"
                title: L10n.tr("tun")
                subtitle: card.subtitleOf(card.tunRow)
                value: card.tunRow.value
                changed: v => card.setTun(v)
                tapped: () => card.setTun(!card.tunRow.value)
                iconExtent: 38
                radius: 20
                padding: card.iconFits ? 10 : 14
                showIcon: card.iconFits
                Accessible.description: tunReleasable.value === true ? L10n.tr("managedByYou") : ""
            }
        }
    }
}
