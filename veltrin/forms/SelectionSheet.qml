import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Forms

// The one picker page: values in titled sections, the selected one marked
// with a check and brought into view once, a search field from ten values
// on (it stays while a query is typed; it matches the label and the
// subtitle), and every tap reported with `picked` (the caller closes the
// page with the value). Pushed as a page of a sheet, or shown on its own.
CommonScaffold {
    id: page

    objectName: "selectionSheet"
    // [{title, values}] in display order.
    property var sections: []
    // The text of a value (its row's label and search text).
    property var label: value => String(value)
    // The text under a value's label, or null.
    property var subtitle: null
    property var selected: undefined
    // The empty view's text (no value at all); a search that finds
    // nothing shows the no-results view.
    property string emptyText
    // Until the values are known: the empty view with `waitingIllustration`
    // and no text.
    property bool waiting: false
    property int waitingIllustration: Illustrations.Data
    // The font family a value's label is drawn in once its turn comes
    // (FontReveal), or null for none.
    property var revealFamilyOf: null
    readonly property alias model: model
    readonly property alias list: list
    property bool revealed: false

    signal picked(var value)

    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    searchHandler: model.offersSearch ? function (text) {
        model.query = text === null || text === undefined ? "" : text;
    } : null

    SelectionModel {
        id: model
        sections: page.sections
        label: page.label
        subtitle: page.subtitle
        selected: page.selected
        // Once the selected value is listed: brought into view after the
        // frame is drawn.
        onRowsChanged: if (!page.revealed && model.selectedRow >= 0) {
            page.revealed = true;
            revealLater.start();
        }
    }
    Timer {
        id: revealLater
        interval: 0
        onTriggered: page.reveal()
    }

    // The selected row as it stands: nothing when it is fully in view,
    // else centred (the list never scrolls past its ends).
    function reveal() {
        const row = model.selectedRow;
        if (row < 0)
            return;
        const item = list.itemAtIndex(row);
        if (item && item.y >= list.contentY && item.y + item.height <= list.contentY + list.height)
            return;
        list.positionViewAtIndex(row, ListView.Center);
    }

    // (Delegates read the page by id.)
    // qmllint disable unqualified
    NullStatusSwitcher {
        anchors.fill: parent
        isEmpty: page.waiting || (model.valueCount === 0 && (page.emptyText.length > 0 || model.searching))
        isSearching: model.searching
        emptyStatus: Component {
            NullStatus {
                objectName: "selectionEmpty"
                label: page.waiting ? "" : page.emptyText
                illustration: page.waiting ? page.waitingIllustration : Illustrations.Data
            }
        }

        ListView {
            id: list
            objectName: "selectionList"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
            bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 20
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            model: model.rows
            delegate: Loader {
                id: slot
                required property int index
                required property var modelData
                width: ListView.view ? ListView.view.width : 0
                sourceComponent: modelData.header ? header : valueRow

                Component {
                    id: header
                    ListHeader {
                        title: slot.modelData.title
                    }
                }
                Component {
                    id: valueRow
                    ListItem {
                        id: valueItem
                        objectName: "selectionRow"
                        ItemPositionProvider.position: [ItemPositionProvider.StartAndEnd, ItemPositionProvider.Start,
                                                        ItemPositionProvider.Middle, ItemPositionProvider.End][slot.modelData.position]
                        title: slot.modelData.label
                        subtitle: slot.modelData.subtitle
                        titleColor: slot.modelData.selected ? Theme.primary : Theme.onSurface
                        checked: slot.modelData.selected
                        titleFamily: reveal.shownFamily
                        Accessible.selected: slot.modelData.selected
                        trailing: slot.modelData.selected ? checkMark : null
                        tapped: function () {
                            page.picked(slot.modelData.value);
                        }
                        FontReveal {
                            id: reveal
                            target: valueItem
                            family: typeof page.revealFamilyOf === "function" ? page.revealFamilyOf(slot.modelData.value) : ""
                        }
                    }
                }
                Component {
                    id: checkMark
                    GlyphIcon {
                        glyph: "check"
                        size: 20
                        color: Theme.primary
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
