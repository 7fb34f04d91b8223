import QtQuick
import Veltrin.Shell
import Veltrin.Ui

// A destination whose screen is not built yet: its title and nothing else.
Item {
    id: page

    property string title

    Accessible.role: Accessible.Pane
    Accessible.name: title

    Text {
        x: 24
        y: 20
        width: page.width - 48
        text: page.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onSurface
        AppText.style: AppText.PageTitle
        AppText.emphasized: true
    }
}
