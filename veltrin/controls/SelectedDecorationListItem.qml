import QtQuick
import Veltrin.Ui
import Veltrin.Controls

// A row of a selectable list: the grouped row with the round checkbox at
// its end showing `selected`. While the list selects (`selectionMode`) a
// tap on the row toggles the selection, otherwise it opens the item; the
// checkbox always toggles. The row holds no state: `select` and `open`
// are the owner's (functions).
ListItem {
    id: row

    property bool selected: false
    property bool selectionMode: false
    property var select: null
    property var open: null

    function toggle() {
        const call = row.select;
        if (typeof call === "function")
            call();
    }

    kind: ListItem.Tap
    rightPadding: 0
    tapped: selectionMode ? (typeof select === "function" ? toggle : null) : open
    // The row's ids reach the component of this file; the 6.4 linter does
    // not know that.
    trailing: Component {
        CommonCheckBox {
            objectName: "selectionBox"
            name: row.title // qmllint disable unqualified
            value: row.selected // qmllint disable unqualified
            changed: typeof row.select === "function" ? function () { // qmllint disable unqualified
                row.toggle(); // qmllint disable unqualified
            } : null
        }
    }
}
