import QtQuick
import Veltrin.Ui
import Veltrin.Controls

// The network of a connection in capitals: TCP and UDP in their own
// containers, anything else on the neutral surface.
TonalChip {
    id: chip

    property string network
    readonly property string kind: network.toLowerCase()

    label: network.toUpperCase()
    backgroundColor: kind === "tcp" ? (Theme.surface, Theme.role("secondaryContainer")) : kind === "udp" ? (Theme.surface, Theme.role("tertiaryContainer")) : (Theme.surface, Theme.surfaceColor(surfaceLevel))
    foregroundColor: kind === "tcp" ? (Theme.surface, Theme.role("onSecondaryContainer")) : kind === "udp" ? (Theme.surface, Theme.role("onTertiaryContainer")) : Theme.onSurfaceVariant
}
