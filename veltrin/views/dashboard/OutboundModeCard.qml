import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Bind
import Veltrin.Views.Dashboard

// The outbound mode: one button per offered mode (global goes while the
// subscription forbids it), the current one selected. A press on another
// mode asks the setup action to switch; while the subscription manages
// "clash.mode" that asks the user first, and a refusal changes nothing.
DashboardCard {
    id: card

    readonly property string current: mode.value ?? ""
    readonly property var offered: modes.value ?? []

    function labelOf(value) {
        return value === "rule" ? L10n.tr("rule") : value === "global" ? L10n.tr("global") : L10n.tr("direct");
    }
    function entries(buttons) {
        const out = [];
        for (let i = 0; i < buttons.length; ++i)
            out.push(Object.assign({
                        "card": card,
                        "label": labelOf(buttons[i].mode)
                    }, buttons[i]));
        return out;
    }
    function pick(value) {
        if (OutboundMode.changes(value, current))
            pickMode.run([value]);
    }

    objectName: "outboundModeCard"
    semanticLabel: L10n.tr("outboundMode")

    CellValue {
        id: mode
        cell: "patchClashConfig"
        field: "mode"
    }
    CellValue {
        id: modes
        cell: "availableModes"
    }
    Command {
        id: pickMode
        name: "setup.pickMode"
    }

    Column {
        width: parent.width
        spacing: 12

        DashboardCardHeader {
            width: parent.width
            glyph: "outbound"
            title: L10n.tr("outboundMode")
        }
        DashboardConnectedGroup {
            width: parent.width

            Repeater {
                // Each entry carries the card and its label (a delegate
                // reaches nothing outside its model data).
                model: card.entries(OutboundMode.buttons(card.offered, card.current))

                delegate: DashboardConnectedButton {
                    id: button

                    required property var modelData

                    objectName: "mode_" + modelData.mode
                    height: 52
                    selected: modelData.selected
                    first: modelData.first
                    last: modelData.last
                    outerRadius: 26
                    innerRadius: 12
                    color: DashboardStyle.block
                    semanticLabel: modelData.label
                    tapped: () => button.modelData.card.pick(button.modelData.mode)

                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 8
                        spacing: 2

                        GlyphIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            glyph: button.modelData.glyph
                            size: 18
                            color: button.foreground
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: button.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: button.foreground
                            AppText.style: AppText.Footnote
                            AppText.emphasized: true
                        }
                    }
                }
            }
        }
    }
}
