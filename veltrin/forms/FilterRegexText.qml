import QtQuick
import Veltrin.Ui

// A filter or an expression on one line, cut with an ellipsis: the
// monospaced footnote style in the tertiary colour.
Text {
    objectName: "filterRegexText"
    textFormat: Text.PlainText
    maximumLineCount: 1
    elide: Text.ElideRight
    color: (Theme.surface, Theme.role("tertiary"))
    AppText.style: AppText.Footnote
    AppText.monospaced: true
}
