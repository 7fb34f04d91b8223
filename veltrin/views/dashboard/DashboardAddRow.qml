import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Views.Dashboard

// A card the editor can still add: the round add button, the card's glyph
// on a tile, its label over its description (when it has one).
Item {
    id: row

    // { kind, labelKey, fixedLabel, description: { labelKey } }.
    property var entry: ({})
    property string glyph: ""
    property var added: null
    readonly property string label: entry.fixedLabel ? entry.fixedLabel : L10n.tr(entry.labelKey)
    readonly property var description: entry.description ?? ({
                                                                 "labelKey": ""
                                                             })

    implicitHeight: 64

    SuperellipseShape {
        anchors.fill: parent
        radius: 22
        color: Theme.withOpacity(DashboardStyle.card, 0.55)
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 18
        width: parent.width - 36
        spacing: 12

        DashboardRoundButton {
            objectName: "dashboardAdd_" + row.entry.kind
            anchors.verticalCenter: parent.verticalCenter
            glyph: "dashboardAdd"
            tooltip: L10n.tr("add") + " " + row.label
            activated: () => {
                if (typeof row.added === "function")
                    row.added(row.entry.kind);
            }
        }
        SuperellipseShape {
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 14
            color: DashboardStyle.card

            GlyphIcon {
                anchors.centerIn: parent
                glyph: row.glyph
                size: 20
                fill: 1
                color: Theme.onSurfaceVariant
            }
        }
        Column {
            readonly property var labelStyle: DashboardStyle.textStyle(DashboardStyle.Label)
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28 - 40 - 24

            Text {
                width: parent.width
                text: row.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                AppText.style: AppText.Subheadline
                AppText.emphasized: true
            }
            Text {
                width: parent.width
                visible: row.description.labelKey !== ""
                text: visible ? L10n.tr(row.description.labelKey) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: parent.labelStyle.muted ? DashboardStyle.muted : Theme.onSurface
                AppText.style: parent.labelStyle.slot
                AppText.emphasized: parent.labelStyle.emphasized
            }
        }
    }
}
