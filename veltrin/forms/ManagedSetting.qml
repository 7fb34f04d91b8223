import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Forms

// The lock of a setting the subscription provider manages, around its row
// (`row`). While the provider manages it, the row is dimmed,
// deaf to input and shows the closed lock; a tap (or Enter, Space) asks
// to take it over, and `takenOver` runs once confirmed. Once the user owns
// it, the row works, shows the open lock and offers "Hand back to
// provider" in its context menu (a secondary click, a long press by touch
// or pen, the Menu key or Shift+F10).
Item {
    id: managed

    property string settingKey
    property var takenOver: null
    // Off: the row is shown unchanged while locked (it handles taps itself).
    property bool locksRow: true
    // The lock after the row's title (the row shows `badge`).
    property bool showsBadge: true
    property ListItem row: null
    // The row's place in its group, handed on to the row (a section sets it
    // on its direct children).
    property int position: ItemPositionProvider.position
    readonly property bool locked: lockedCell.value === true
    readonly property bool releasable: !locked && releasableCell.value === true
    // Whether the hand-back menu is open.
    readonly property bool menuOpen: region.route !== null
    // The badge the row puts after its title; null without one.
    readonly property Component badge: showsBadge && (locked || releasable) ? (locked ? closedLock : openLock) : null

    // The full width of the column it stands in, as a row.
    width: parent ? parent.width : implicitWidth
    implicitWidth: row ? row.implicitWidth : 0
    implicitHeight: row ? row.implicitHeight : 0

    onRowChanged: if (row) {
        row.parent = rowHolder;
        row.width = Qt.binding(() => rowHolder.width);
        row.position = Qt.binding(() => managed.position);
    }

    function takeOver() {
        takeOverCommand.run([managed.settingKey]);
    }
    function handBack() {
        releaseCommand.run([managed.settingKey]);
    }

    CellValue {
        id: lockedCell
        cell: "settingLocked"
        argument: managed.settingKey
    }
    CellValue {
        id: releasableCell
        cell: "settingReleasable"
        argument: managed.settingKey
    }
    Command {
        id: takeOverCommand
        name: "managedSettings.confirmTakeOver"
        onSucceeded: result => {
            if (result === true && typeof managed.takenOver === "function") {
                const call = managed.takenOver;
                call();
            }
        }
    }
    Command {
        id: releaseCommand
        name: "managedSettings.release"
    }
    Component {
        id: closedLock
        SettingLock { locked: true }
    }
    Component {
        id: openLock
        SettingLock { locked: false }
    }

    // The owned row's context menu: one entry that hands the setting back.
    // The region holds the row, so the Menu key reaches it from the row's
    // focused controls; every other press goes on to the row.
    ContextMenuRegion {
        id: region
        objectName: "handBackRegion"
        Accessible.role: Accessible.Grouping
        Accessible.name: managed.row ? managed.row.title : ""
        Accessible.description: managed.releasable ? L10n.tr("managedByYou") : ""
        Accessible.ignored: !visible
        width: managed.width
        height: rowHolder.height
        menuItems: managed.releasable ? [{
                "label": L10n.tr("returnToProvider"),
                "glyph": "lock",
                "action": function () { managed.handBack(); }
            }] : []

        Item {
            id: rowHolder
            width: managed.width
            height: managed.row ? managed.row.height : 0
            readonly property bool guarded: managed.locked && managed.locksRow
            opacity: guarded ? 0.5 : 1
            enabled: !guarded
        }
    }

    // The locked row: one button over it that asks to take the setting over.
    Item {
        id: guard
        objectName: "lockGuard"
        anchors.fill: region
        visible: rowHolder.guarded
        // (Always: an item that is not shown takes no tab focus, and turning
        // it off while it holds the focus is refused with a warning.)
        activeFocusOnTab: true
        readonly property int position: managed.position
        // Outside a group every corner is rounded; inside only the outer ones.
        readonly property real topRadius: position < 0 || position === ItemPositionProvider.Start
                                          || position === ItemPositionProvider.StartAndEnd ? 24 : 0
        readonly property real bottomRadius: position < 0 || position === ItemPositionProvider.End
                                             || position === ItemPositionProvider.StartAndEnd ? 24 : 0
        Accessible.role: Accessible.Button
        Accessible.name: L10n.tr("managedByProvider")
        Accessible.onPressAction: managed.takeOver()
        Accessible.ignored: !visible
        Keys.onSpacePressed: managed.takeOver()
        Keys.onReturnPressed: managed.takeOver()
        Keys.onEnterPressed: managed.takeOver()

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: managed.takeOver()
        }
        SuperellipseShape {
            anchors.fill: parent
            visible: guard.activeFocus && FocusMovedByKey.moved
            color: "transparent"
            topLeftRadius: guard.topRadius
            topRightRadius: guard.topRadius
            bottomLeftRadius: guard.bottomRadius
            bottomRightRadius: guard.bottomRadius
            borderColor: Theme.primary
            borderWidth: 2
        }
    }

    // For a screen reader the owned row's menu is its one action.
    Item {
        objectName: "handBackAction"
        anchors.fill: region
        visible: managed.releasable
        Accessible.role: Accessible.Button
        Accessible.name: L10n.tr("returnToProvider")
        Accessible.onPressAction: managed.handBack()
        Accessible.ignored: !visible
    }
}
