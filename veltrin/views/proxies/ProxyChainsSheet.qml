import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Overlays
import Veltrin.Scaffold
import Veltrin.Sheets
import Veltrin.Views.Proxies

// One profile's proxy chains in a sheet: the "Beta" mark, one row per
// chain (its hops, or why it cannot be applied, in the error colour) with
// its switch, or the single row that adds the first chain. A row opens the
// chain in the editor; its context menu edits or deletes it.
CommonScaffold {
    id: sheet

    // The profile whose chains are shown (its id in decimal).
    property string profileId
    readonly property ProxyChainsSection section: section
    // The editor the editor page opens over (made by the section).
    property ProxyChainEditor editing: null

    objectName: "proxyChainsSheet"
    title: L10n.tr("proxyChainsTitle")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    actions: section.chains.length === 0 ? [] : [{
            "glyph": "addCircle",
            "tooltip": L10n.tr("addProxyChain"),
            "onPressed": () => sheet.openEditor("")
        }]

    function openEditor(id) {
        sheet.editing = section.editor(id);
        Sheets.showSheet(sheet, editorPage, {});
    }

    ProxyChainsSection {
        id: section
        profileId: sheet.profileId
    }

    // (The components and delegates read the sheet by id.)
    // qmllint disable unqualified
    Component {
        id: editorPage
        ProxyChainEditorPage {
            Component.onCompleted: editor = sheet.editing
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: body.height + BuildContextExtension.bottomInset(scroller) + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 16
            y: BuildContextExtension.contentTopPadding(body)
            width: scroller.width - 32
            spacing: 8

            ProxyChainBetaPill {}

            ListSection {
                width: body.width
                footer: L10n.tr("proxyChainsDesc")

                ListItem {
                    objectName: "addProxyChainRow"
                    visible: section.chains.length === 0
                    width: parent.width
                    title: L10n.tr("addProxyChain")
                    leading: Component {
                        GlyphIcon {
                            glyph: "addCircle"
                            size: 22
                            color: Theme.primary
                        }
                    }
                    tapped: () => sheet.openEditor("")
                }

                Repeater {
                    model: section.chains

                    ProxyChainRow {
                        required property var modelData
                        width: parent.width
                        chain: modelData
                        edit: sheet.openEditor
                        switched: (id, on) => section.setEnabled(id, on)
                        remove: id => section.remove(id)
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
