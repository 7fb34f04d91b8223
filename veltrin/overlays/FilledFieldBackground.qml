import QtQuick
import Veltrin.Ui
import Veltrin.Overlays

// The filled look of a dialog's text field (FilledInputTheme in effect):
// no border at rest, a 2 px border inside the edge while focused, in the
// primary colour or, while invalid, the error colour.
SuperellipseShape {
    property Item field: null
    property bool invalid: false

    implicitHeight: 48
    radius: FilledInputTheme.borderRadius
    color: FilledInputTheme.fillColor !== undefined ? FilledInputTheme.fillColor
                                                    : Theme.surfaceColor(SurfaceScope.raisedLevel)
    borderWidth: field && field.activeFocus ? 2 : 0
    borderAlign: -1
    borderColor: invalid ? Theme.error : Theme.primary
}
