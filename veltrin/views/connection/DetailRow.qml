import QtQuick
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Views.Connection

// A label and its value in a detail list. With a copy text a tap copies it
// (and says so); without one the row does not react.
ListItem {
    id: row

    property string label
    property string value
    property var copyText: value.length > 0 ? value : null

    title: label
    tapped: typeof copyText === "string" ? function () {
        ConnectionTexts.copy(row.copyText);
    } : null
    // Delegates reach the view around them (6.4 lints them unbound).
    // qmllint disable unqualified
    trailing: Component {
        Text {
            width: Math.min(implicitWidth, row.width * 0.6)
            text: row.value
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            horizontalAlignment: Text.AlignRight
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Subheadline
        }
    }
    // qmllint enable unqualified
}
