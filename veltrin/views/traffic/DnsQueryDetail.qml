import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Views.Connection

// The detail sheet of one DNS query, as it was when opened: the basic
// info (rows without a value left out), the error, the answers; a tap on a
// row copies its text.
CommonScaffold {
    id: page

    // A DNS feed row (DnsFeed's entry).
    property var query: ({})
    readonly property var basic: [[L10n.tr("time"), query.time || ""], [L10n.tr("domain"), query.domain || ""], [L10n.tr("recordType"), query.type || ""], [L10n.tr("initiator"), query.initiator || ""], [L10n.tr("source"), query.upstream || ""], [L10n.tr("cache"), query.cached ? L10n.tr("yes") : L10n.tr("no")], [L10n.tr("responseCode"), query.rcode || ""], [L10n.tr("delay"), (query.delay ?? 0) + " ms"]].filter(pair => pair[1].length > 0)

    objectName: "dnsQueryDetail"
    title: L10n.tr("details", ["DNS"])
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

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
            ListSection {
                width: column.width
                title: L10n.tr("basicInfo")
                Repeater {
                    model: page.basic
                    delegate: DetailRow {
                        required property var modelData
                        width: column.width
                        label: modelData[0]
                        value: modelData[1]
                    }
                }
            }
            ListSection {
                visible: (page.query.error || "").length > 0
                width: column.width
                title: L10n.tr("error")
                DetailRow {
                    objectName: "dnsErrorRow"
                    width: column.width
                    label: page.query.error || ""
                    copyText: page.query.error || ""
                }
            }
            ListSection {
                visible: (page.query.answers || []).length > 0
                width: column.width
                title: L10n.tr("answers")
                Repeater {
                    model: page.query.answers || []
                    delegate: DetailRow {
                        required property string modelData
                        width: column.width
                        label: modelData
                        copyText: modelData
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
