import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Views.Connection
import Veltrin.Views.Common

// One connection as a table row: a cell per column of the table, at the
// table's widths; odd rows lie on the raised surface. A tap opens the
// record's detail.
TrackerRecord {
    id: row

    required property TrackerTable table
    property bool odd: false
    readonly property string titleText: ConnectionTexts.title(metadata)
    readonly property string processText: ConnectionTexts.process(metadata)
    readonly property string port: metadata.destinationPort || ""
    readonly property string network: metadata.network || ""
    readonly property int count: table.columnCount
    // The table's columns as the engine holds them; the page hands every
    // row the same converted list.
    property var columns: table.columns

    objectName: "row_" + recordId
    x: 8
    width: table.width - 16
    height: table.rowHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Row
    Accessible.name: titleText
    Accessible.onPressAction: row.call(row.opened, row.recordId)
    Accessible.ignored: !visible
    Keys.onReturnPressed: row.call(row.opened, row.recordId)

    readonly property int baseLevel: SurfaceScope.level
    readonly property int raisedLevel: SurfaceScope.raisedLevel

    SuperellipseShape {
        anchors.fill: parent
        radius: row.table.rowRadius
        color: row.odd ? (Theme.surface, Theme.surfaceColor(row.raisedLevel)) : "transparent"
    }
    Rectangle {
        anchors.fill: parent
        radius: row.table.rowRadius
        color: Theme.onSurface
        opacity: tap.pressed ? 0.1 : hover.hovered ? 0.04 : 0
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: row.call(row.opened, row.recordId)
    }

    // The cells stand on the row's level (raised on odd rows).
    Item {
        id: cells
        anchors.fill: parent
        SurfaceScope.level: row.odd ? row.raisedLevel : row.baseLevel
    }
    Repeater {
        parent: cells
        model: row.count
        // Delegates reach the view around them (6.4 lints them unbound).
        // qmllint disable unqualified
        delegate: Item {
            id: cell

            required property int index
            readonly property var column: row.columns[index] || ({})

            objectName: "cell_" + (column.id || "")

            x: column.x || 0
            width: column.width || 0
            height: row.height
            clip: true

            // Chips and the button load; texts are drawn directly (most
            // cells), so a row costs few objects.
            readonly property Component special: {
                switch (column.cell) {
                case "protocol":
                    return networkCell;
                case "rule":
                    return row.rule.length > 0 ? ruleCell : null;
                case "exit":
                    return row.chains.length > 0 ? exitCell : null;
                case "action":
                    return actionCell;
                }
                return null;
            }
            readonly property string value: special ? "" : row.cellText(column)

            Loader {
                x: 8
                width: cell.width - 16
                anchors.verticalCenter: parent.verticalCenter
                active: cell.special !== null
                sourceComponent: cell.special
            }
            // The target's country mark, 6 before its text.
            readonly property bool marked: cell.special === null && cell.column.cell === "target"
                                           && row.country.length > 0
            CountryMark {
                objectName: "targetMark"
                visible: cell.marked
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                size: 14
                code: cell.marked ? row.country : ""
            }
            Text {
                id: label
                objectName: "cellText"
                visible: cell.special === null
                x: cell.marked ? 8 + 14 + 6 : 8
                width: cell.width - 8 - x
                anchors.verticalCenter: parent.verticalCenter
                text: cell.value.length > 0 ? cell.value : "—"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                // Figures (amounts, ages) shrink to fit their cell before
                // they are cut.
                fontSizeMode: cell.column.alignEnd ? Text.HorizontalFit : Text.FixedSize
                minimumPixelSize: Math.max(1, Math.floor(font.pixelSize * 0.75))
                horizontalAlignment: cell.column.alignEnd ? Text.AlignRight : Text.AlignLeft
                color: cell.value.length > 0 ? row.cellColor(cell.column) : Theme.onSurfaceVariant
                AppText.style: AppText.Subheadline
            }
            Text {
                // The port after the target, muted.
                visible: cell.special === null && cell.column.cell === "target" && row.port.length > 0
                x: label.x + Math.min(label.implicitWidth, label.width)
                width: Math.max(0, cell.width - 8 - x)
                anchors.verticalCenter: parent.verticalCenter
                text: ":" + row.port
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Subheadline
            }
        }
        // qmllint enable unqualified
    }

    function cellText(column) {
        switch (column.cell) {
        case "time":
            return ConnectionTexts.timeOfDay(start);
        case "process":
            return processText;
        case "target":
            return titleText;
        case "duration":
            return ConnectionTexts.duration(start, readAt);
        case "amount":
        case "amountPerSecond":
            return ConnectionTexts.traffic(amountOf(column.id), column.cell === "amountPerSecond");
        }
        return "";
    }
    function amountOf(id) {
        switch (id) {
        case "downloadSpeed":
            return downloadSpeed || 0;
        case "uploadSpeed":
            return uploadSpeed || 0;
        case "download":
            return download;
        case "upload":
            return upload;
        case "traffic":
            return upload + download;
        }
        return 0;
    }
    function cellColor(column) {
        if (column.cell === "time" || column.cell === "duration")
            return Theme.onSurfaceVariant;
        if (column.cell === "amountPerSecond") {
            if (amountOf(column.id) < 1)
                return Theme.onSurfaceVariant;
            return column.activeColor === "tertiary" ? (Theme.surface, Theme.role("tertiary")) : Theme.primary;
        }
        return Theme.onSurface;
    }

    // Delegates reach the view around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: networkCell
        Item {
            implicitHeight: chip.implicitHeight
            NetworkLabel {
                id: chip
                network: row.network
                width: Math.min(implicitWidth, parent.width)
            }
        }
    }
    // qmllint enable unqualified
    // Delegates reach the view around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: ruleCell
        Row {
            spacing: 6
            clip: true
            TonalChip {
                label: row.rule
                width: Math.min(implicitWidth, parent.parent ? parent.parent.width : implicitWidth)
                tapped: function () {
                    row.call(row.keyword, row.rule);
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.rulePayload.length > 0
                text: row.rulePayload
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Subheadline
            }
        }
    }
    // qmllint enable unqualified
    // Delegates reach the view around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: exitCell
        Item {
            implicitHeight: chip.implicitHeight
            OutboundChip {
                id: chip
                name: row.chains[0] || ""
                width: Math.min(implicitWidth, parent.width)
                tapped: function () {
                    row.call(row.keyword, row.chains[0]);
                }
            }
        }
    }
    // qmllint enable unqualified
    // Delegates reach the view around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: actionCell
        Item {
            implicitHeight: 28
            BlockConnectionButton {
                objectName: "block_" + row.recordId
                anchors.verticalCenter: parent.verticalCenter
                activated: function () {
                    row.call(row.block, row.recordId);
                }
            }
        }
    }
    // qmllint enable unqualified
}
