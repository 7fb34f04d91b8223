import QtQuick
import Veltrin.Ui
import Veltrin.Editor

// The suggestion list next to the caret: one row per suggestion (the label
// and, when there is room, the detail aligned to the end), the highlighted
// row kept in view, a tap accepting that row. Keys stay with the editor.
Item {
    id: popup

    // [{label, detail}], the highlighted row (-1 for none).
    property var suggestions: []
    property int selectedIndex: -1
    property string fontFamily: "JetBrainsMono"
    // The editor's font size; 0 when the style has none.
    property real fontSize: 14
    // What the caret popup layout allows.
    property real maxWidth: 400
    property real maxHeight: 400
    property bool dark: Theme.dark
    signal accepted(int index)

    readonly property real itemExtent: fontSize > 0 ? fontSize * 2 + 4 : 32
    readonly property real detailSize: (fontSize > 0 ? fontSize : 14) * 0.85
    readonly property var labelWidths: measured.labels
    readonly property real naturalWidth: measured.natural
    readonly property real contentWidth: Math.max(0, width - 36)
    readonly property int count: suggestions ? suggestions.length : 0
    readonly property alias list: list

    // Label widths (rounded up) and the widest row plus the insets.
    readonly property var measured: SuggestionMetrics.measure(suggestions, fontFamily, fontSize > 0 ? fontSize : 14,
                                                              detailSize)

    width: Math.max(Math.min(160, maxWidth), Math.min(naturalWidth, maxWidth))
    height: Math.min(count * itemExtent + 12, maxHeight)

    Accessible.role: Accessible.List
    Accessible.name: "suggestions"
    Accessible.ignored: !visible

    SuperellipseShape {
        anchors.fill: parent
        radius: 16
        color: (Theme.surface, Theme.surfaceColor(popup.dark ? SurfaceScope.Block : SurfaceScope.Card, true))
        borderColor: Theme.withOpacity(Theme.outlineVariant, 0.6)
        borderWidth: 1
    }

    ListView {
        id: list
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        clip: true
        // One entry per row, carrying the popup (the rows read its measures).
        model: {
            const rows = [];
            for (let i = 0; i < popup.count; ++i)
                rows.push({
                              "index": i,
                              "popup": popup
                          });
            return rows;
        }
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        delegate: Item {
            id: row
            required property var modelData
            readonly property int index: modelData.index
            readonly property EditorCompletionPopup owner: modelData.popup
            readonly property var item: owner.suggestions[index]
            readonly property bool selected: index === owner.selectedIndex
            readonly property real measuredWidth: owner.labelWidths[index] || 0
            readonly property real labelWidth: Math.min(measuredWidth, owner.contentWidth)
            readonly property bool showsDetail: !!item.detail && item.detail.length > 0 && owner.contentWidth
                                                - measuredWidth > 16
            width: ListView.view.width
            height: owner.itemExtent

            Accessible.role: Accessible.ListItem
            Accessible.name: row.item.label
            Accessible.selected: row.selected
            Accessible.ignored: !visible

            SuperellipseShape {
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: 2
                radius: 8
                color: row.selected ? Theme.primaryContainer : area.containsMouse ? Theme.withOpacity(Theme.onSurface,
                                                                                                        0.08) :
                                                                                    "transparent"
            }
            Text {
                x: 10
                width: row.labelWidth
                anchors.verticalCenter: parent.verticalCenter
                text: row.item.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: row.owner.fontFamily
                font.pixelSize: row.owner.fontSize > 0 ? row.owner.fontSize : 14
                color: row.selected ? Theme.onPrimaryContainer : Theme.onSurface
            }
            Text {
                objectName: "detail"
                visible: row.showsDetail
                x: 10 + row.labelWidth + 16
                width: Math.max(0, row.owner.contentWidth - row.labelWidth - 16)
                anchors.verticalCenter: parent.verticalCenter
                text: row.showsDetail ? row.item.detail : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: row.owner.fontFamily
                font.pixelSize: row.owner.detailSize
                color: row.selected ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.owner.accepted(row.index)
            }
        }
    }

    // Keeps the highlighted row in view: scrolled just enough below, to the
    // top edge above.
    function revealSelected() {
        if (selectedIndex < 0)
            return;
        const top = selectedIndex * itemExtent;
        let target = Math.min(top, list.contentY);
        target = Math.max(target, top + itemExtent - list.height);
        target = Math.max(0, Math.min(target, list.contentHeight - list.height));
        if (target !== list.contentY)
            list.contentY = target;
    }
    onSelectedIndexChanged: revealSelected()
}
