import QtQuick
import Veltrin.Ui

// Space between sections without a header: as high as the top of the list
// header padding.
Item {
    width: parent ? parent.width : 0
    implicitHeight: 24 * Math.min(1, 1 + (Theme.textScale - 1) * 0.5)
    height: implicitHeight
}
