import QtQuick
import Veltrin.Ui
import Veltrin.Icons

// The first letter or digit of a name, upper-cased, as an icon; the
// placeholder for an empty name.
Item {
    id: monogram

    property string name
    property real side: 24
    property color color: Theme.onSurface
    readonly property string mark: IconSources.monogramOf(name)

    implicitWidth: side
    implicitHeight: side

    Text {
        anchors.centerIn: parent
        visible: monogram.mark !== ""
        text: monogram.mark
        textFormat: Text.PlainText
        font.pixelSize: monogram.side * 0.62
        font.weight: Font.DemiBold
        lineHeightMode: Text.FixedHeight
        lineHeight: monogram.side * 0.62
        color: monogram.color
    }
    ImagePlaceholder {
        anchors.centerIn: parent
        visible: monogram.mark === ""
        side: monogram.side
    }
}
