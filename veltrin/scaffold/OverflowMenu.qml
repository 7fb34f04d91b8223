import QtQuick
import Veltrin.Overlays

// The app bar's overflow menu: the popup menu of the entries the frame's
// state folded away (`owner`: the ScaffoldState).
CommonPopupMenu {
    property var owner: null

    items: owner ? owner.overflowItems : []
}
