import QtQuick
import Veltrin.Ui
import Veltrin.Views.Theme

// One HSV slider with its caption row: the caption at the start, the value
// text at the end, both in the on-surface-variant colour, then the slider.
Column {
    id: labelled

    required property string label
    property string valueText
    property alias value: slider.value
    property alias max: slider.max
    property alias thumbColor: slider.thumbColor
    property alias colors: slider.colors

    signal moved(real value)

    spacing: 10

    Item {
        width: labelled.width
        height: caption.height
        Text {
            id: caption
            width: parent.width - valueLabel.width - 8
            text: labelled.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Subheadline
            AppText.emphasized: true
        }
        Text {
            id: valueLabel
            objectName: "sliderValue"
            anchors.right: parent.right
            text: labelled.valueText
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Subheadline
        }
    }
    GradientSlider {
        id: slider
        objectName: "hsvSlider"
        width: labelled.width
        name: labelled.label
        valueText: labelled.valueText
        onMoved: v => labelled.moved(v)
    }
}
