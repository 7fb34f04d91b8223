import QtQuick
import Veltrin.Views.Connection

// The fields of one connection record as its views read them (the keyed
// model's roles), shared by the table row and the card.
Item {
    property string recordId
    property var metadata: ({})
    property var chains: []
    property string rule
    property string rulePayload
    property real upload: 0
    property real download: 0
    property var uploadSpeed: 0
    property var downloadSpeed: 0
    property var start
    // When the record was read (its age counts to then; now without one).
    property var readAt
    // The destination's country (lower case), "" without a flag for it.
    readonly property string country: ConnectionTexts.country(metadata)
    // What a tap on the record, a chip or the block button asks for
    // (functions given by the page; none leaves them inert).
    property var opened: null
    property var keyword: null
    property var block: null

    function call(handler, value) {
        if (typeof handler !== "function")
            return;
        const run = handler;
        run(value);
    }
}
