import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Views.Theme

// The colour picker over a colour its owner keeps: a segmented control
// switches between a grid of ready colours, a hue and lightness spectrum
// and three HSV sliders. Every pick is reported through `picked(color)`;
// the owner writes it back into `color`. A switch of mode resizes the
// picker over 250 ms (ease-out cubic), clipped.
Column {
    id: picker

    property color color
    // 0 grid, 1 spectrum, 2 sliders.
    property int mode: 0

    signal picked(color value)

    spacing: 16

    PaletteRules {
        id: rules
    }
    PaletteHsv {
        id: hsv
        color: picker.color
    }

    SegmentedControl {
        objectName: "paletteMode"
        width: picker.width
        segments: [{
                "value": 0,
                "label": L10n.tr("grid")
            }, {
                "value": 1,
                "label": L10n.tr("spectrum")
            }, {
                "value": 2,
                "label": L10n.tr("sliders")
            }]
        selected: picker.mode
        onPicked: value => picker.mode = value
    }

    Item {
        id: holder
        width: picker.width
        clip: resize.running
        readonly property real target: shown.implicitHeight
        property real from: target
        property real to: target
        height: from + (to - from) * resize.curvedValue
        onTargetChanged: {
            from = height;
            to = target;
            resize.value = 0;
            resize.forward();
        }
        Component.onCompleted: resize.value = 1

        Controller {
            id: resize
            duration: Motion.reduced ? 0 : 250
            curve: Curves.EaseOutCubic
        }
        Loader {
            id: shown
            width: holder.width
            sourceComponent: picker.mode === 1 ? spectrum : picker.mode === 2 ? sliders : grid
        }
    }

    // (The modes' views read the picker and its helpers by id.)
    // qmllint disable unqualified
    Component {
        id: grid
        Item {
            objectName: "colorGrid"
            implicitHeight: width / 1.2
            readonly property int selectedCell: rules.gridCellOf(picker.color)
            ColorGrid {
                anchors.fill: parent
            }
            SuperellipseShape {
                readonly property real cellWidth: parent.width / rules.gridColumns
                readonly property real cellHeight: parent.height / rules.gridRows
                visible: parent.selectedCell >= 0
                x: (parent.selectedCell % rules.gridColumns) * cellWidth + 1.5
                y: Math.floor(parent.selectedCell / rules.gridColumns) * cellHeight + 1.5
                width: cellWidth - 3
                height: cellHeight - 3
                radius: 4
                color: "transparent"
                borderWidth: 3
                borderColor: rules.isDark(picker.color) ? "white" : "black"
            }
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                cursorShape: Qt.PointingHandCursor
                Accessible.role: Accessible.Button
                Accessible.name: L10n.tr("grid")
                function pickAt(x, y) {
                    picker.picked(rules.gridColor(rules.gridCellAt(x, y, width, height)));
                }
                onPressed: mouse => pickAt(mouse.x, mouse.y)
                onPositionChanged: mouse => pickAt(mouse.x, mouse.y)
            }
        }
    }

    Component {
        id: spectrum
        Item {
            id: area
            objectName: "colorSpectrum"
            implicitHeight: width / 1.2
            // The last pick here, so its thumb stays under the finger.
            property var lastPick: null
            readonly property point position: lastPick !== null && rules.sameColor(lastPick.color, picker.color)
                                              ? lastPick.position : rules.spectrumPositionOf(picker.color)
            ShaderEffect {
                anchors.fill: parent
                readonly property size areaSize: Qt.size(width, height)
                readonly property real radius: 8
                fragmentShader: "qrc:/veltrin/views/theme/shaders/hue_band.frag.qsb"
            }
            ColorThumb {
                x: area.position.x * area.width - radius
                y: area.position.y * area.height - radius
                color: picker.color
            }
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                cursorShape: Qt.PointingHandCursor
                Accessible.role: Accessible.Button
                Accessible.name: L10n.tr("spectrum")
                function pickAt(x, y) {
                    const px = Math.max(0, Math.min(width, x));
                    const py = Math.max(0, Math.min(height, y));
                    const picked = rules.spectrumColorAt(px, py, width, height);
                    area.lastPick = {
                        "color": picked,
                        "position": Qt.point(width > 0 ? px / width : 0, height > 0 ? py / height : 0)
                    };
                    picker.picked(picked);
                }
                onPressed: mouse => pickAt(mouse.x, mouse.y)
                onPositionChanged: mouse => pickAt(mouse.x, mouse.y)
            }
        }
    }

    Component {
        id: sliders
        Item {
            id: slidersBox
            readonly property int raised: SurfaceScope.raisedLevel
            implicitHeight: box.height
            SuperellipseShape {
                id: box
                width: parent.width
                height: column.height + 16 + 20
                radius: 24
                color: Theme.surfaceColor(slidersBox.raised)
                SurfaceScope.level: slidersBox.raised
                Column {
                    id: column
                    x: 16
                    y: 16
                    width: box.width - 32
                    spacing: 20
                    LabeledSlider {
                        width: column.width
                        label: L10n.tr("hue")
                        valueText: rules.hueText(hsv.hue)
                        value: hsv.hue
                        max: 360
                        thumbColor: rules.colorOfHsv(hsv.hue, 1, 1)
                        colors: ["#ff0000", "#ffff00", "#00ff00", "#00ffff", "#0000ff", "#ff00ff", "#ff0000"]
                        onMoved: v => picker.picked(hsv.pick(v, hsv.saturation, hsv.value))
                    }
                    LabeledSlider {
                        width: column.width
                        label: L10n.tr("saturation")
                        valueText: rules.percentText(hsv.saturation)
                        value: hsv.saturation
                        thumbColor: picker.color
                        colors: [rules.colorOfHsv(hsv.hue, 0, hsv.value), rules.colorOfHsv(hsv.hue, 1, hsv.value)]
                        onMoved: v => picker.picked(hsv.pick(hsv.hue, v, hsv.value))
                    }
                    LabeledSlider {
                        width: column.width
                        label: L10n.tr("brightness")
                        valueText: rules.percentText(hsv.value)
                        value: hsv.value
                        thumbColor: picker.color
                        colors: [rules.colorOfHsv(hsv.hue, hsv.saturation, 0), rules.colorOfHsv(hsv.hue, hsv.saturation, 1)]
                        onMoved: v => picker.picked(hsv.pick(hsv.hue, hsv.saturation, v))
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
