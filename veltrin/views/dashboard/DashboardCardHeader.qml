import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Dashboard

// A card's header row (26 high on mobile, 24 otherwise, times the text
// scale): the glyph, the title (one line, shrinking first) with its extras,
// and at the far end the trailing views and the chevron, capped at half
// the header's width.
Item {
    id: header

    property var glyph
    property string title
    property alias titleExtras: extras.data
    property alias trailing: trailingRow.data
    property bool chevron: false
    readonly property bool mobile: DashboardDensityScope.density === DashboardDensityScope.Mobile
    readonly property bool hasTrailing: chevron || trailingRow.children.length > 0

    implicitHeight: (mobile ? 26 : 24) * DashboardDensityScope.textScale
    implicitWidth: 200

    Accessible.role: Accessible.Heading
    Accessible.name: header.title
    Accessible.ignored: !visible

    GlyphIcon {
        id: icon
        anchors.verticalCenter: parent.verticalCenter
        glyph: header.glyph
        size: 18
        fill: 1
        color: DashboardStyle.muted
    }

    DashboardCappedRow {
        id: capped
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        height: parent.height
        maxTrailingFraction: header.hasTrailing ? 0.5 * header.width / Math.max(1, width) : 0
        gap: 8
        leading: Item {
            Text {
                id: titleText
                objectName: "dashboardCardTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - (extras.width > 0 ? extras.width + 8 : 0))
                text: header.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: header.mobile ? Theme.onSurface : DashboardStyle.muted
                AppText.style: header.mobile ? AppText.Subheadline : AppText.Footnote
                AppText.emphasized: true
                TooltipText {}
            }
            Row {
                id: extras
                anchors.left: titleText.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
            }
        }
        trailing: Row {
            spacing: 8
            Row {
                id: trailingRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
            }
            GlyphIcon {
                id: chevronIcon
                anchors.verticalCenter: parent.verticalCenter
                visible: header.chevron
                glyph: "dashboardChevron"
                size: 18
                fill: 1
                color: DashboardStyle.muted
            }
        }
    }
}
