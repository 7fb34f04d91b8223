import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Scaffold
import Veltrin.Navigation
import Veltrin.Bind
import Veltrin.Views.Connection

// The detail sheet of one connection: what the core reported, in three
// sections whose values copy on a tap, and the route's chain. Its one
// action closes the connection and the sheet.
CommonScaffold {
    id: page

    // From LiveConnections.detailOf: id, sections, chains.
    property var detail: ({})
    property var block: null

    objectName: "connectionDetail"
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    actions: typeof block === "function" ? [
        {
            "glyph": "block",
            "tooltip": L10n.tr("blockConnection"),
            "onPressed": function () {
                const run = page.block;
                run(page.detail.id);
                // A side sheet gives no close of its own: its route pops.
                if (typeof SheetProvider.close === "function")
                    page.closeSheet();
                else
                    BaseNavigator.pop(page);
            }
        }
    ] : []

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.y + column.height + (BottomInsetScope.inset, BuildContextExtension.bottomInset(scroller)) + 20
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 16
            y: (scroller.FloatingBarScope.barHeight, BuildContextExtension.sectionsTopPadding(scroller))
            width: scroller.width - 32

            // Delegates reach the view around them (6.4 lints them unbound).
            // qmllint disable unqualified
            Repeater {
                model: page.detail.sections || []
                delegate: ListSection {
                    id: section
                    required property var modelData
                    width: column.width
                    title: modelData.rows.length > 0 ? modelData.title : ""
                    Repeater {
                        model: section.modelData.rows
                        delegate: DetailRow {
                            required property var modelData
                            width: column.width
                            label: modelData.label
                            value: modelData.value
                        }
                    }
                }
            }
            // qmllint enable unqualified
            // The chain closes the proxies' section: no copy text, no tap.
            ListSection {
                width: column.width
                DecorationListItem {
                    id: chainRow
                    readonly property int raisedLevel: SurfaceScope.raisedLevel
                    width: column.width
                    implicitHeight: Math.max(56, chainFlow.height + 20)
                    position: ItemPositionProvider.position
                    color: (Theme.surface, Theme.surfaceColor(raisedLevel))
                    separatorStart: 16
                    Accessible.role: Accessible.StaticText
                    Accessible.name: L10n.tr("proxyChains")
                    Accessible.ignored: !visible
                    Text {
                        id: chainLabel
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.tr("proxyChains")
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        AppText.style: AppText.Body
                    }
                    Flow {
                        id: chainFlow
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, chainRow.width - chainLabel.width - 52)
                        spacing: 6
                        SurfaceScope.level: chainRow.raisedLevel
                        Repeater {
                            model: page.detail.chains || []
                            // Delegates reach the view around them (6.4 lints them unbound).
                            // qmllint disable unqualified
                            delegate: Row {
                                id: hop
                                required property int index
                                required property string modelData
                                spacing: 6
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: hop.index > 0
                                    text: "→"
                                    textFormat: Text.PlainText
                                    color: Theme.onSurfaceVariant
                                    AppText.style: AppText.Footnote
                                    AppText.monospaced: true
                                }
                                MetaChip {
                                    label: hop.modelData
                                }
                            }
                            // qmllint enable unqualified
                        }
                    }
                }
            }
        }
    }
}
