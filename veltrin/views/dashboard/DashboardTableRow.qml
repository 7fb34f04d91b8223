import QtQuick
import Veltrin.Ui
import Veltrin.Views.Dashboard

// One row of the table card: a cell per column (the texts made in C++),
// odd rows on the block colour. The source cell has its letter badge, a
// DNS answer from the cache its pill.
Item {
    id: row

    required property int index
    required property var cells
    property var columns: []

    Accessible.role: Accessible.Row
    Accessible.name: cells.length > 1 ? (cells[1].text || "") : ""
    Accessible.ignored: !visible

    SuperellipseShape {
        anchors.fill: parent
        radius: 12
        visible: row.index % 2 === 1
        color: DashboardStyle.block
    }
    Repeater {
        model: row.columns.length
        // qmllint disable unqualified
        delegate: Item {
            id: cell

            required property int index
            readonly property var column: row.columns[index] || ({})
            readonly property var value: row.cells[index] || ({})
            readonly property string tone: value.tone || ""
            readonly property bool hasBadge: value.badge !== undefined
            readonly property bool cached: value.cached === true

            x: column.x || 0
            width: column.width || 0
            height: row.height

            Row {
                id: line
                x: 8
                width: cell.width - 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: cell.hasBadge ? 8 : 6
                layoutDirection: cell.column.alignEnd ? Qt.RightToLeft : Qt.LeftToRight

                SuperellipseShape {
                    visible: cell.hasBadge
                    width: 22
                    height: 22
                    radius: 7
                    color: DashboardStyle.inset
                    Text {
                        anchors.centerIn: parent
                        text: cell.value.badge || ""
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        AppText.style: AppText.Caption2
                        AppText.emphasized: true
                    }
                }
                Rectangle {
                    visible: cell.cached
                    anchors.verticalCenter: parent.verticalCenter
                    width: cacheText.implicitWidth + 12
                    height: 18
                    radius: 9
                    color: DashboardStyle.block
                    Text {
                        id: cacheText
                        anchors.centerIn: parent
                        text: L10n.tr("cache")
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        AppText.style: AppText.Caption2
                        AppText.emphasized: true
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, line.width - (cell.hasBadge ? 30 : 0)
                                    - (cell.cached ? cacheText.implicitWidth + 18 : 0))
                    horizontalAlignment: cell.column.alignEnd ? Text.AlignRight : Text.AlignLeft
                    text: cell.value.text || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    // Figures (amounts, ages, times) shrink to three
                    // quarters before they are cut.
                    fontSizeMode: cell.column.alignEnd ? Text.HorizontalFit : Text.FixedSize
                    minimumPixelSize: Math.floor(font.pixelSize * 0.75)
                    color: cell.tone === "muted" ? Theme.onSurfaceVariant : cell.tone === "error" ? Theme.error
                                                 : cell.tone === "warning" ? DashboardStyle.warning : Theme.onSurface
                    AppText.style: AppText.Footnote
                    AppText.emphasized: cell.tone === "emphasized" || cell.tone === "warning"
                }
            }
        }
        // qmllint enable unqualified
    }
}
