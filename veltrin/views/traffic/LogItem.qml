import QtQuick
import Veltrin.Ui
import Veltrin.Controls

// One log line as a card: its time and level chip (a tap filters the page
// to that level), then the payload without its tag and the tag beneath;
// a routing line reads destination, the rule's error when dialling failed,
// the rule and the outbound, then tag, source and process. Every text is
// selectable (plain text: the core's payloads are never markup).
Item {
    id: item

    required property var entry
    // A function of one text (the page's keyword chips).
    property var keyword: null
    readonly property int raisedLevel: SurfaceScope.raisedLevel
    readonly property color accent: entry.tone === "error" ? Theme.error : entry.tone === "warning" ? Theme.warning : Theme.onSurfaceVariant

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: body.implicitHeight + 22
    Accessible.role: Accessible.Grouping
    Accessible.name: entry.time + " " + entry.level
    Accessible.ignored: !visible

    SuperellipseShape {
        x: 16
        width: item.width - 32
        height: item.height
        radius: 24
        color: (Theme.surface, Theme.surfaceColor(item.raisedLevel))
    }

    Column {
        id: body
        x: 32
        y: 10
        width: item.width - 64
        spacing: 6
        SurfaceScope.level: item.raisedLevel

        Row {
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: item.entry.time
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Caption1
            }
            TonalChip {
                objectName: "levelChip"
                anchors.verticalCenter: parent.verticalCenter
                label: item.entry.level
                backgroundColor: item.entry.tone === "error" ? Theme.role("errorContainer") : item.entry.tone === "warning" ? Theme.warningContainer : (Theme.surface, Theme.surfaceColor(surfaceLevel))
                foregroundColor: item.entry.tone === "error" ? Theme.role("onErrorContainer") : item.entry.tone === "warning" ? Theme.onWarningContainer : Theme.onSurfaceVariant
                tapped: function () {
                    if (typeof item.keyword === "function")
                        item.keyword(item.entry.level);
                }
            }
        }

        // A plain line: the text, then its tag.
        LogText {
            visible: !item.entry.routed
            width: parent.width
            text: item.entry.text
            AppText.style: AppText.Subheadline
        }
        LogText {
            visible: !item.entry.routed && item.entry.tag.length > 0
            width: parent.width
            text: item.entry.tag
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Footnote
        }

        // A routing line or a failed dial.
        LogText {
            visible: item.entry.routed
            width: parent.width
            text: item.entry.destination || ""
            AppText.style: AppText.Subheadline
            AppText.emphasized: true
        }
        LogText {
            visible: item.entry.routed && (item.entry.error || "").length > 0
            width: parent.width
            text: item.entry.error || ""
            color: item.accent
            AppText.style: AppText.Footnote
        }
        Row {
            visible: item.entry.routed
            width: parent.width
            spacing: 0
            LogText {
                visible: (item.entry.rule || "").length > 0
                text: item.entry.rule || ""
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Footnote
            }
            Text {
                visible: (item.entry.rule || "").length > 0
                text: " → "
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                AppText.monospaced: true
                AppText.style: AppText.Footnote
            }
            LogText {
                text: item.entry.outbound || ""
                color: Theme.primary
                AppText.style: AppText.Footnote
                AppText.emphasized: true
            }
        }
        LogText {
            visible: item.entry.routed
            width: parent.width
            text: item.entry.source || ""
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Footnote
        }
    }
}
