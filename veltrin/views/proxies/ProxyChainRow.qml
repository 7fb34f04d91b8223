import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// A chain's row: the link mark (primary while enabled), the name, its hops
// or the issue that keeps it from being applied (the row then in the
// error style), the switch named for the chain. A tap edits; the context
// menu edits or deletes.
ListItem {
    // (Delegates and inline components read the ids around them.)
    // qmllint disable unqualified
    id: row

    required property var chain
    property var edit: null
    property var switched: null
    property var remove: null
    readonly property bool hasIssue: chain.issue.length > 0

    objectName: "proxyChainRow"
    title: chain.name
    subtitle: hasIssue ? chain.issue : chain.hops.join("  ›  ")
    subtitleColor: hasIssue ? Theme.error : Theme.onSurfaceVariant
    invalid: hasIssue
    leading: Component {
        GlyphIcon {
            glyph: "chainLink"
            size: 22
            color: row.chain.enabled ? Theme.primary : Theme.outline
        }
    }
    trailing: Component {
        AppSwitch {
            objectName: "proxyChainSwitch"
            name: row.chain.name
            checked: row.chain.enabled
            onToggled: value => row.switched(row.chain.id, value)
        }
    }
    tapped: () => row.edit(row.chain.id)

    ContextMenuRegion {
        anchors.fill: parent
        menuItems: [{
                "label": L10n.tr("edit"),
                "action": () => row.edit(row.chain.id)
            }, {
                "label": L10n.tr("delete"),
                "destructive": true,
                "action": () => row.remove(row.chain.id)
            }]
    }
    // qmllint enable unqualified
}
