import QtQuick
import Veltrin.Views.Dashboard
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Scaffold

// The memory card's details: the total with the bar, the application's
// part and the core's part by the core's own statistics, read every 2
// seconds while the sheet shows; "Release memory" asks the core to collect
// its garbage and says how much that freed.
CommonScaffold {
    id: sheet

    // The card's state: the sheet shows its last reading first.
    property MemoryInfoState source
    readonly property MemoryInfoState memoryState: memory

    title: L10n.tr("memoryInfo")
    actions: [{
            "glyph": "broom",
            "tooltip": L10n.tr("releaseMemory"),
            "isLoading": memory.releasing,
            "onPressed": () => memory.release()
        }]

    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    MemoryInfoState {
        id: memory
        detail: true
        host: sheet
        Component.onCompleted: startFrom(sheet.source)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: content.implicitHeight + BuildContextExtension.contentTopPadding(scroller) + BuildContextExtension.bottomInset(scroller) + 20
        clip: true

        Column {
            id: content
            x: 16
            y: BuildContextExtension.contentTopPadding(scroller)
            width: scroller.width - 32
            spacing: 0

            // The overview: the total, the bar and how it is estimated.
            Column {
                x: 5
                width: parent.width - 10
                topPadding: 8
                spacing: 0

                Text {
                    text: L10n.tr("total")
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    AppText.style: AppText.Headline
                }
                Item {
                    width: 1
                    height: 4
                }
                Row {
                    spacing: 6

                    readonly property var parts: sheet.trafficParts(memory.total)

                    Text {
                        id: totalValue
                        objectName: "detailTotal"
                        text: parent.parts.value
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        AppText.style: AppText.Title1
                        AppText.emphasized: true
                    }
                    Text {
                        anchors.baseline: totalValue.baseline
                        text: parent.parts.unit
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        AppText.style: AppText.Headline
                    }
                }
                Item {
                    width: 1
                    height: 16
                }
                MemoryBar {
                    width: parent.width
                    height: 8
                    emptyColor: DashboardStyle.inset
                    segments: [{
                            "bytes": memory.appRss,
                            "color": Theme.primary
                        }, {
                            "bytes": memory.coreRss,
                            "color": DashboardStyle.softPrimary
                        }]
                }
                Item {
                    width: 1
                    height: 8
                }
                Text {
                    width: parent.width
                    text: L10n.tr("memoryEstimateDesc")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    AppText.style: AppText.Footnote
                }
            }

            MemorySectionHeader {
                width: parent.width
                title: L10n.tr("app")
                bytes: memory.appRss
            }
            ListSection {
                width: parent.width

                MemoryRow {
                    title: L10n.tr("memoryAppResident")
                    share: memory.share(memory.appRss, memory.appRss)
                }
            }

            MemorySectionHeader {
                width: parent.width
                title: L10n.tr("core")
                bytes: memory.coreRss
            }
            FadeThroughBox {
                width: parent.width
                key: memory.hasCoreStats ? "stats" : "none"
                sourceComponent: memory.hasCoreStats ? coreStats : coreAbsent
            }
        }
    }

    Component {
        id: coreAbsent

        ListSection {
            ListItem {
                objectName: "coreNotRunning"
                title: L10n.tr("memoryCoreNotRunning")
            }
        }
    }

    Component {
        id: coreStats

        ListSection {
            MemoryRow {
                title: L10n.tr("memoryCoreHeapInuse")
                share: memory.share(memory.heapInuse, memory.coreRss) // qmllint disable unqualified
            }
            MemoryRow {
                title: L10n.tr("memoryCoreHeapIdle")
                share: memory.share(memory.heapIdle, memory.coreRss) // qmllint disable unqualified
            }
            MemoryRow {
                title: L10n.tr("memoryCoreStack")
                share: memory.share(memory.stackInuse, memory.coreRss) // qmllint disable unqualified
            }
            MemoryRow {
                title: L10n.tr("memoryCoreRuntime")
                share: memory.share(memory.runtimeOther, memory.coreRss) // qmllint disable unqualified
            }
            MemoryRow {
                visible: memory.coreOther > 0 // qmllint disable unqualified
                objectName: "coreOther"
                title: L10n.tr("other")
                share: memory.share(memory.coreOther, memory.coreRss) // qmllint disable unqualified
            }
        }
    }

    function trafficParts(bytes) {
        const text = DashboardStyle.traffic(bytes);
        const space = text.lastIndexOf(" ");
        return {
            "value": text.substring(0, space),
            "unit": text.substring(space + 1)
        };
    }
}
