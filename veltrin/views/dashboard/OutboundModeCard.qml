import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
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
    readonly property var buttons: OutboundMode.buttons(offered, current)

    // The button of a mode ({ mode, glyph, selected, first, last }), or
    // null while the mode is not offered.
    function entryOf(value) {
        for (let i = 0; i < buttons.length; ++i) {
            if (buttons[i].mode === value)
                return buttons[i];
        }
        return null;
    }
    function pick(value) {
        if (OutboundMode.changes(value, current))
            pickMode.run([value]);
    }

    // One mode's segment; hidden while the mode is not offered.
    component ModeButton: DashboardConnectedButton {
        id: button

        property string mode
        property string label
        property var owner
        readonly property var entry: owner.entryOf(mode)

        objectName: "mode_" + mode
        visible: entry !== null
        selected: entry !== null && entry.selected
        first: entry !== null && entry.first
        last: entry !== null && entry.last
        outerRadius: 26
        innerRadius: 12
        color: DashboardStyle.block
        semanticLabel: label
        tapped: () => button.owner.pick(button.mode)

        Column {
            anchors.centerIn: parent
            width: parent.width - 8
            spacing: 2

            GlyphIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: button.entry !== null ? button.entry.glyph : ""
                size: 18
                color: button.foreground
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: button.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: button.foreground
                AppText.style: AppText.Footnote
                AppText.emphasized: true
            }
        }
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
    CellValue {
        id: releasable
        cell: "settingReleasable"
        argument: "clash.mode"
    }
    Command {
        id: release
        name: "managedSettings.release"
    }

    // While the user owns the mode and the profile could manage it, a
    // secondary click or long press offers to hand it back.
    ContextMenuRegion {
        objectName: "modeHandBack"
        width: parent.width
        height: column.height
        menuItems: releasable.value === true ? [{
                "label": L10n.tr("returnToProvider"),
                "action": () => release.run(["clash.mode"])
            }] : []
        Accessible.role: Accessible.Grouping
        Accessible.name: L10n.tr("outboundMode")
        Accessible.description: releasable.value === true ? L10n.tr("managedByYou") : ""
        Accessible.ignored: !visible

        Column {
            id: column
            width: parent.width
            spacing: 12

            DashboardCardHeader {
                width: parent.width
                glyph: "outbound"
                title: L10n.tr("outboundMode")
            }
            DashboardConnectedGroup {
                width: parent.width
                height: 52

                ModeButton {
                    owner: card
                    mode: "rule"
                    label: L10n.tr("rule")
                }
                ModeButton {
                    owner: card
                    mode: "global"
                    label: L10n.tr("global")
                }
                ModeButton {
                    owner: card
                    mode: "direct"
                    label: L10n.tr("direct")
                }
            }
        }
    }
}
