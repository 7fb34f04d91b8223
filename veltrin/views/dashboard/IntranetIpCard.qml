import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Views.Dashboard

// The machine's address on the local network, so that other devices can
// be pointed at the proxy, and the switch that lets them in. Copy puts the
// address on the clipboard, with the mixed port while LAN access is
// allowed (an IPv6 address in brackets before its port).
DashboardCard {
    id: card

    readonly property int density: DashboardDensityScope.density
    readonly property bool mobile: density === DashboardDensityScope.Mobile
    readonly property bool compact: density === DashboardDensityScope.Compact
    // null while the address is being read, "" without a network.
    readonly property var address: localIp.value === undefined ? null : localIp.value
    readonly property bool allowLan: allowLanCell.value === true
    readonly property int port: portCell.value ?? 0
    readonly property string copyText: IntranetIp.copyText(address, allowLan, port)
    readonly property var figure: DashboardStyle.textStyle(DashboardStyle.Figure, mobile ? AppText.Title1 : AppText.Title2)
    readonly property real iconExtent: compact ? 32 : 38
    readonly property real rowPadding: compact ? 7 : 10
    readonly property bool iconFits: DashboardLayout.switchRowIconFits(2 * rowPadding, [L10n.tr("allowLan")], iconExtent, contentItem.width)

    function setAllowLan(value) {
        write.run(["patchClashConfig", "allowLan", value]);
    }

    objectName: "intranetIpCard"
    semanticLabel: L10n.tr("intranetIP")

    CellValue {
        id: localIp
        cell: "localIp"
    }
    CellValue {
        id: allowLanCell
        cell: "patchClashConfig"
        field: "allowLan"
    }
    CellValue {
        id: portCell
        cell: "patchClashConfig"
        field: "mixedPort"
    }
    // The card's own switch writes whoever manages the key.
    Command {
        id: write
        name: "settings.set"
    }
    Command {
        id: copy
        name: "system.copyText"
    }

    Column {
        width: parent.width

        DashboardCardHeader {
            width: parent.width
            glyph: "intranet"
            title: L10n.tr("intranetIP")
            trailing: [
                DashboardIconButton {
                    objectName: "copyAddress"
                    glyph: "copy"
                    tooltip: L10n.tr("copy")
                    size: 18
                    activated: card.copyText === "" ? null : () => copy.run([card.copyText])
                }
            ]
        }
        Item {
            width: 1
            height: card.mobile ? 12 : card.compact ? 8 : 10
        }
        Item {
            width: parent.width
            // One line of the address style (the style already carries the
            // text scale).
            height: metrics.height

            Text {
                id: metrics
                visible: false
                text: "0"
                AppText.style: card.figure.slot
            }
            SkeletonText {
                anchors.verticalCenter: parent.verticalCenter
                visible: card.address === null
                width: 120
                font: metrics.font
            }
            Text {
                objectName: "noNetwork"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: card.address === ""
                text: L10n.tr("noNetwork")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: DashboardStyle.muted
                AppText.style: card.figure.slot
            }
            DashboardFitText {
                objectName: "address"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: typeof card.address === "string" && card.address !== ""
                text: visible ? card.address : ""
                style: card.figure.slot
                emphasized: card.figure.emphasized
            }
        }
        Item {
            width: 1
            height: 14
        }
        DashboardSwitchRow {
            objectName: "allowLanRow"
            width: parent.width
            glyph: "lan"
            title: L10n.tr("allowLan")
            subtitle: card.allowLan ? L10n.tr("portValue", [card.port]) : L10n.tr("disabled")
            value: card.allowLan
            changed: v => card.setAllowLan(v)
            tapped: () => card.setAllowLan(!card.allowLan)
            iconExtent: card.iconExtent
            radius: card.compact ? 16 : 20
            padding: card.iconFits ? card.rowPadding : card.compact ? 12 : 14
            showIcon: card.iconFits
        }
    }
}
