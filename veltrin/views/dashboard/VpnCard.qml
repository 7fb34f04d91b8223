import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Views.Dashboard

// The VPN switch of the platforms that take traffic through a VPN service
// (the registry offers the kind on Android only; the desktop never places
// it). A tap anywhere flips the flag; the flag is all it writes.
DashboardCard {
    id: card

    readonly property bool vpnOn: vpn.value === true

    function setVpn(value) {
        write.run(["vpnSetting", "enable", value]);
    }

    objectName: "vpnCard"
    semanticLabel: "VPN"
    padding: Qt.size(DashboardLayout.cardPadding(DashboardDensityScope.density).width, 16)
    tapped: () => card.setVpn(!card.vpnOn)

    CellValue {
        id: vpn
        cell: "vpnSetting"
        field: "enable"
    }
    Command {
        id: write
        name: "settings.write"
    }

    Row {
        width: parent.width
        spacing: 12

        ShapeBadge {
            anchors.verticalCenter: parent.verticalCenter
            size: 48
            shape: card.vpnOn ? "cookie6" : "circle"
            color: card.vpnOn ? Theme.primary : DashboardStyle.block

            GlyphIcon {
                anchors.centerIn: parent
                glyph: "shield"
                size: 22
                color: card.vpnOn ? Theme.onPrimary : DashboardStyle.muted
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 48 - 52 - 2 * parent.spacing

            Text {
                width: parent.width
                text: "VPN"
                textFormat: Text.PlainText
                color: Theme.onSurface
                AppText.style: AppText.Callout
                AppText.emphasized: true
            }
            Text {
                width: parent.width
                text: card.vpnOn ? L10n.tr("enabled") : L10n.tr("disabled")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: DashboardStyle.muted
                AppText.style: AppText.Footnote
            }
        }
        DashboardSwitch {
            anchors.verticalCenter: parent.verticalCenter
            value: card.vpnOn
            changed: v => card.setVpn(v)
            semanticLabel: "VPN"
        }
    }
}
