import QtQuick
import Veltrin.Views.Connection

// One request of the requests page: the table row from 720 px, the card
// below, both from the connection views.
Item {
    id: entryRow

    required property var entry
    required property int index
    // The page's table state, its converted columns, and what a tap on the
    // record or a chip asks for.
    required property TrackerTable table
    property var columns: []
    property var opened: null
    property var keyword: null

    width: ListView.view ? ListView.view.width : implicitWidth
    height: form.item ? (form.item as Item).height : 0

    Loader {
        id: form
        width: entryRow.width
        sourceComponent: entryRow.table.tableShown ? rowForm : cardForm
    }
    // The forms read the row around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: rowForm
        TrackerInfoTableRow {
            table: entryRow.table
            columns: entryRow.columns
            odd: entryRow.index % 2 === 1
            recordId: entryRow.entry.id
            metadata: entryRow.entry.metadata
            chains: entryRow.entry.chains
            rule: entryRow.entry.rule
            rulePayload: entryRow.entry.rulePayload
            upload: entryRow.entry.upload
            download: entryRow.entry.download
            start: entryRow.entry.start
            opened: entryRow.opened
            keyword: entryRow.keyword
        }
    }
    Component {
        id: cardForm
        TrackerInfoItem {
            width: entryRow.width
            recordId: entryRow.entry.id
            metadata: entryRow.entry.metadata
            chains: entryRow.entry.chains
            rule: entryRow.entry.rule
            rulePayload: entryRow.entry.rulePayload
            upload: entryRow.entry.upload
            download: entryRow.entry.download
            start: entryRow.entry.start
            opened: entryRow.opened
            keyword: entryRow.keyword
        }
    }
    // qmllint enable unqualified
}
