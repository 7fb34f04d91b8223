import QtQuick
import Veltrin.Ui
import Veltrin.Controls

// A DNS record type as written, coloured by its kind: A, AAAA, HTTPS (and
// SVCB) in their own containers, any other on the raised surface.
TonalChip {
    property string type
    // From the feed's row: "a", "aaaa", "https" or "other".
    property string kind

    label: type
    backgroundColor: kind === "a" ? (Theme.surface, Theme.role("secondaryContainer")) : kind === "aaaa" ? (Theme.surface, Theme.role("tertiaryContainer")) : kind === "https" ? (Theme.surface, Theme.role("primaryContainer")) : (Theme.surface, Theme.surfaceColor(surfaceLevel))
    foregroundColor: kind === "a" ? (Theme.surface, Theme.role("onSecondaryContainer")) : kind === "aaaa" ? (Theme.surface, Theme.role("onTertiaryContainer")) : kind === "https" ? (Theme.surface, Theme.role("onPrimaryContainer")) : Theme.onSurfaceVariant
}
