import QtQuick
import Veltrin.Controls
import Veltrin.Bind

// Closes one connection in the core (it adds no rule: the host may connect
// again): a 28 px round button with the prohibition sign.
TonalIconButton {
    glyph: "block"
    name: L10n.tr("blockConnection")
    extent: 28
    iconSize: 16
}
