import QtQuick
import Veltrin.Views.Dashboard
import Veltrin.Ui

// One line of a figure: the number in the dashboard's figure style of
// `slot`, a space and the unit in the unit style of `unitSlot`; clipped
// (never cut with an ellipsis) when it does not fit.
Item {
    id: figure

    property string value
    property string unit
    property int slot: AppText.Title1
    property int unitSlot: AppText.Footnote
    property color color: Theme.onSurface

    readonly property var figureStyle: DashboardStyle.textStyle(DashboardStyle.Figure, slot)
    readonly property var unitStyle: DashboardStyle.textStyle(DashboardStyle.Unit, unitSlot)

    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight
    clip: true

    Row {
        id: line
        spacing: 0

        Text {
            id: number
            objectName: "figureValue"
            text: figure.value
            textFormat: Text.PlainText
            color: figure.figureStyle.muted ? DashboardStyle.muted : figure.color
            font.letterSpacing: figure.figureStyle.letterSpacing
            AppText.style: figure.figureStyle.slot
            AppText.emphasized: figure.figureStyle.emphasized
        }
        Text {
            objectName: "figureUnit"
            anchors.baseline: number.baseline
            text: " " + figure.unit
            textFormat: Text.PlainText
            color: figure.unitStyle.muted ? DashboardStyle.muted : figure.color
            font.letterSpacing: figure.unitStyle.letterSpacing
            AppText.style: figure.unitStyle.slot
            AppText.emphasized: figure.unitStyle.emphasized
        }
    }
}
