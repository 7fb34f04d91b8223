import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Dock

// One destination of the navigation dock: its glyph over its label. The bar
// owns the pointer; the item gives keyboard focus and activation, one
// selectable button to screen readers, a tooltip for a cut label, and its
// drawing under the lens: the content outside the lens as it is, inside it
// tinted and magnified (the lens tint's shader over a picture of the
// content).
Item {
    id: item

    enum Part {
        Outside,
        Inside,
        Both
    }

    property FloatingNavigationBar bar: null
    // The items row: itemX(i), height, labelScale, labelRoom, labelHeight,
    // maxLabelWidth.
    property var row: null
    property var glyph
    property string label
    property bool selected: false
    property int itemIndex: 0
    property int part: DockItem.Both
    readonly property real labelSize: row ? 10 * row.labelScale : 10
    readonly property real labelHeight: row ? row.labelHeight : 14.5
    // The label (at the bar's label scale) is wider than its room: the
    // label then shows its whole text in a tooltip.
    readonly property bool overflows: labelText.implicitWidth > (row ? row.labelRoom : width)
    readonly property bool lensCopy: part === DockItem.Inside
    readonly property bool focusShown: activeFocus

    signal activated

    x: row ? row.itemX(itemIndex) : 0
    width: bar ? bar.step : 0
    height: row ? row.height : 0
    activeFocusOnTab: !lensCopy
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.focusable: !lensCopy
    Accessible.ignored: lensCopy || !visible
    Accessible.onPressAction: item.activated()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            item.activated();
            event.accepted = true;
        }
    }

    // The keyboard focus: a faint fill and the primary edge inside it.
    SuperellipseShape {
        anchors.fill: parent
        visible: item.focusShown
        radius: 1000
        color: Theme.withOpacity(Theme.onSurface, 0.1)
        borderColor: Theme.primary
        borderWidth: 2
        borderAlign: -1
    }

    LensTint {
        id: tint
        anchors.fill: parent
        bar: item.bar
        index: item.itemIndex
    }

    Item {
        id: content
        width: item.width
        height: item.height

        Column {
            anchors.centerIn: parent
            width: parent.width - 4
            spacing: 2

            GlyphIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: item.glyph
                fill: 1
                size: 28
                color: Theme.onSurfaceVariant
            }

            Item {
                width: parent.width
                height: item.labelHeight

                TooltipLabel {
                    id: labelText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width)
                    text: item.label
                    wrapMode: Text.NoWrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.onSurfaceVariant
                    AppText.size: item.labelSize
                    AppText.lineHeight: 14.5
                    AppText.weight: 500
                }
            }
        }
    }

    ShaderEffectSource {
        id: picture
        sourceItem: content
        hideSource: true
        live: true
        visible: false
    }

    ShaderEffect {
        anchors.fill: parent
        property var source: picture
        property rect lens: tint.lens
        property color tint: Theme.primary
        property size itemSize: Qt.size(width, height)
        property real shift: tint.shift
        property real magnify: tint.magnify
        property real part: item.part
        property real overlapping: tint.overlapping ? 1 : 0
        fragmentShader: "qrc:/veltrin/dock/shaders/lens_tint.frag.qsb"
    }
}
