import QtQuick
import Veltrin.Ui

// The pill at the top of a snap sheet: 28 x 4, 6 below the sheet's top.
Item {
    implicitWidth: 28
    implicitHeight: 10

    SuperellipseShape {
        x: (parent.width - 28) / 2
        y: 6
        width: 28
        height: 4
        radius: 2
        color: Theme.onSurfaceVariant
    }
}
