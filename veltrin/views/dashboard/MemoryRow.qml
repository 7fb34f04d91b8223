import QtQuick
import Veltrin.Views.Dashboard
import Veltrin.Ui
import Veltrin.Controls

// A row of the memory sheet: the label and, at the end, its share.
ListItem {
    id: row

    property string share

    trailing: Component {
        Text {
            objectName: "memoryShare"
            text: row.share // qmllint disable unqualified
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Subheadline
        }
    }
}
