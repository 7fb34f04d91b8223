import QtQuick
import Veltrin.Ui
import Veltrin.Controls

// A selectable text card: the text 12 px inside, on primary in on-primary
// when selected.
CommonCard {
    id: textCard

    property string text
    property bool isSelected: false

    selected: isSelected
    selectedFill: true
    name: text
    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 24

    Text {
        id: label
        x: 12
        y: 12
        text: textCard.text
        textFormat: Text.PlainText
        color: textCard.isSelected ? Theme.onPrimary : Theme.onSurface
        AppText.style: AppText.Subheadline
    }
}
