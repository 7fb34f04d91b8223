import QtQuick
import Veltrin.Ui

// A label of one or a few lines (maximumLineCount) that ends in an ellipsis
// when it does not fit and then shows its whole text in a tooltip.
Text {
    id: label

    readonly property alias overflows: tip.overflows
    readonly property alias tooltipShowing: tip.showing

    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    elide: Text.ElideRight
    maximumLineCount: 1

    TooltipText {
        id: tip
        target: label
    }
}
