import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Dashboard

// A block holding a switch row: the optional badge (on: the six-sided
// cookie in primary with the glyph in on-primary; off: a circle in the
// card colour with the muted glyph; cross-faded over 300 ms), the title and
// subtitle, and the switch.
DashboardBlock {
    id: row

    property var glyph
    property string title
    property string subtitle: ""
    property bool value: false
    property var changed: null
    property real iconExtent: 40
    property bool showIcon: true

    semanticLabel: title

    Row {
        width: parent.width
        spacing: 12

        Item {
            id: badge
            visible: row.showIcon
            width: row.iconExtent
            height: row.iconExtent
            anchors.verticalCenter: parent.verticalCenter

            Controller {
                id: fade
                duration: BuildContextExtension.motionDuration(300)
                Component.onCompleted: value = row.value ? 1 : 0
            }
            Connections {
                target: row
                function onValueChanged() {
                    if (row.value)
                        fade.forward();
                    else
                        fade.reverse();
                }
            }

            ShapeBadge {
                anchors.fill: parent
                shape: "circle"
                color: DashboardStyle.card
                size: row.iconExtent
                opacity: 1 - fade.value
                GlyphIcon {
                    anchors.centerIn: parent
                    glyph: row.glyph
                    size: row.iconExtent / 2
                    fill: 1
                    color: DashboardStyle.muted
                }
            }
            ShapeBadge {
                anchors.fill: parent
                shape: "cookie6"
                color: Theme.primary
                size: row.iconExtent
                opacity: fade.value
                GlyphIcon {
                    anchors.centerIn: parent
                    glyph: row.glyph
                    size: row.iconExtent / 2
                    fill: 1
                    color: Theme.onPrimary
                }
            }
        }

        Column {
            width: parent.width - (row.showIcon ? row.iconExtent + 12 : 0) - 52 - 12
            anchors.verticalCenter: parent.verticalCenter

            Text {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                AppText.style: AppText.Subheadline
                AppText.emphasized: true
            }
            Text {
                width: parent.width
                visible: row.subtitle.length > 0
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: DashboardStyle.muted
                AppText.style: AppText.Caption1
            }
        }

        DashboardSwitch {
            anchors.verticalCenter: parent.verticalCenter
            value: row.value
            changed: row.changed
            semanticLabel: row.title
        }
    }
}
