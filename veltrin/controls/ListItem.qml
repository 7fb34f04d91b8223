import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Controls

// The one row of settings-style lists. Inside a group (ListSection, or any
// ItemPositionProvider above) it is drawn as a grouped row: outer corners,
// highlight, the separator; outside, as a plain row. The row holds no state:
// it shows the value it is given and reports requests.
//   kind Tap:    a tap calls `tapped()`.
//   kind Open:   a tap calls `opened()`; the owner pushes the page (the
//                chevron shows as the default trailing view).
//   kind Toggle: the trailing switch shows `checked`; a tap on the row or
//                the switch calls `changed(!checked)`; without `changed`
//                the switch is disabled and the row ignores taps.
//   kind Input:  a tap calls `editRequested()`; the owner opens the dialog.
//   kind Options: the trailing value button shows `labelOf(value)` with
//                an up-and-down chevron; a press on it or a tap anywhere
//                on the row opens the popup menu over the button, one row
//                per option in order, the one equal to `value` checked;
//                picking a row calls `changed(option)`.
DecorationListItem {
    id: row

    enum Kind {
        Tap,
        Open,
        Toggle,
        Input,
        Options
    }
    // Where the leading and trailing views stand against the text block.
    enum TitleAlignment {
        Center,
        Top
    }

    property int kind: ListItem.Tap
    property int titleAlignment: ListItem.Center
    property string title
    property string subtitle
    property Component leading: null
    property Component trailing: null
    property Component titleBadge: null
    property color subtitleColor: Theme.onSurfaceVariant
    // The title's colour (a destructive action's row in the error colour).
    property color titleColor: Theme.onSurface
    // A family the title is drawn in before the style's own (empty: none).
    property string titleFamily
    property bool checked: false
    // Handlers given by the owner (functions); none (null or undefined)
    // leaves the row inert.
    property var tapped: null
    property var opened: null
    property var changed: null
    property var editRequested: null
    // The options kind: the options, the current one and its label
    // function (the option itself as text without one).
    property var options: []
    property var value
    property var labelOf: null
    // A row of a reorderable list (its delegate publishes SortableItem.index)
    // shows the drag handle in place of its trailing view in sort mode, and
    // is lifted (grown by up to 2 %) while it is dragged.
    readonly property bool sorting: SortableItem.present && SortModeScope.sorting
    readonly property ReorderDrag sortList: SortableItem.list
    readonly property bool lifting: sortList !== null && sortList.active && sortList.fromIndex === SortableItem.index
    readonly property bool mirrored: LayoutMirroring.enabled
    property real horizontalTitleGap: 16
    property real minVerticalPadding: 10
    property real leftPadding: 16
    property real rightPadding: kind === ListItem.Toggle || kind === ListItem.Options ? 8 : 16

    readonly property bool actionable: {
        switch (kind) {
        case ListItem.Toggle:
            return typeof changed === "function";
        case ListItem.Open:
            return typeof opened === "function";
        case ListItem.Input:
            return typeof editRequested === "function";
        case ListItem.Options:
            return typeof changed === "function";
        default:
            return typeof tapped === "function";
        }
    }

    function optionLabel(option) {
        const label = labelOf;
        return typeof label === "function" ? String(label(option)) : String(option);
    }
    // The popup menu's rows; picking one asks the owner for that option.
    function optionEntries() {
        const list = options === null || options === undefined ? [] : options;
        const entries = [];
        for (let i = 0; i < list.length; ++i) {
            const option = list[i];
            entries.push({
                "label": optionLabel(option),
                "checked": option === value,
                "action": function () {
                    row.request(row.changed, option);
                }
            });
        }
        return entries;
    }
    function openOptions() {
        valueBox.open();
    }

    // A handler from the owner, called with the request's value.
    function request(handler, value) {
        const call = handler;
        call(value);
    }

    function activate() {
        if (!actionable)
            return;
        switch (kind) {
        case ListItem.Toggle:
            request(changed, !checked);
            break;
        case ListItem.Open:
            request(opened);
            break;
        case ListItem.Input:
            request(editRequested);
            break;
        case ListItem.Options:
            openOptions();
            break;
        default:
            request(tapped);
        }
    }

    position: ItemPositionProvider.position
    // (Theme.surface is read so that the colour follows a theme change:
    // a call alone is no binding.)
    // A grouped row fills with the level one above the one it stands on and
    // publishes that level to its content.
    readonly property int surfaceLevel: position >= 0 ? SurfaceScope.raisedLevel : SurfaceScope.level
    color: position >= 0 ? (invalid ? Theme.role("errorContainer") : (Theme.surface, Theme.surfaceColor(surfaceLevel))) : "transparent"
    hoverColor: Theme.withOpacity(Theme.onSurface, 0.06)
    pressColor: Theme.withOpacity(Theme.onSurface, 0.1)
    separatorColor: Theme.components.dividerColor.a > 0 ? Theme.components.dividerColor : Theme.outlineVariant
    separatorStart: texts.x
    hovered: area.containsMouse && actionable
    pressed: area.pressed && actionable
    keyFocused: activeFocus && FocusMovedByKey.moved

    // The full width of the column it stands in.
    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(56, texts.implicitHeight + 2 * minVerticalPadding)
    activeFocusOnTab: actionable

    Accessible.role: kind === ListItem.Toggle ? Accessible.CheckBox : kind === ListItem.Options ? Accessible.ComboBox : Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checkable: kind === ListItem.Toggle
    Accessible.checked: kind === ListItem.Toggle && checked
    Accessible.onPressAction: row.activate()
    Accessible.onToggleAction: row.activate()
    Accessible.ignored: !visible

    Keys.onSpacePressed: row.activate()
    Keys.onReturnPressed: row.activate()
    Keys.onEnterPressed: row.activate()

    // The slot's morph: 650 ms into sort mode, 420 ms out; the first mode
    // shows without motion.
    Controller {
        id: sortMorph
        duration: Motion.reduced ? 0 : 650
        reverseDuration: Motion.reduced ? 0 : 420
    }
    SortSlotProgress {
        id: slotMorph
        value: sortMorph.value
        sorting: row.sorting
    }
    onSortingChanged: {
        if (sorting)
            sortMorph.forward();
        else
            sortMorph.reverse();
    }
    Component.onCompleted: sortMorph.value = sorting ? 1 : 0

    // The lift of a dragged row, and the gap the rows it passes open.
    Controller {
        id: liftMotion
        duration: Motion.reduced ? 0 : 200
    }
    onLiftingChanged: {
        if (lifting)
            liftMotion.forward();
        else
            liftMotion.reverse();
    }
    z: lifting ? 1 : 0
    scale: 1 + 0.02 * Curves.ease(Curves.EaseInOut, liftMotion.value)
    transform: Translate {
        y: row.sortList !== null && row.sortList.active ? (row.sortList.offset, row.sortList.targetIndex, row.sortList.shiftOf(row.SortableItem.index)) : 0
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: row.actionable
        onClicked: row.activate()
    }

    Item {
        id: content
        anchors.fill: parent
        SurfaceScope.level: row.surfaceLevel

    Loader {
        id: leadingView
        x: row.leftPadding
        y: row.titleAlignment === ListItem.Top ? texts.y : (parent.height - height) / 2
        sourceComponent: row.leading
        active: row.leading !== null
    }

    Column {
        id: texts
        x: leadingView.active ? leadingView.x + leadingView.width + row.horizontalTitleGap : row.leftPadding
        width: Math.max(0, trailingView.x - x - (trailingView.width > 0 ? 12 : 0))
        anchors.verticalCenter: parent.verticalCenter
        // The title, and the lock of a managed setting 6 px after it when
        // a badge is published above (the title gives way to it).
        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, badge.active ? badge.height : 0)
            Text {
                id: titleText
                width: Math.min(implicitWidth, parent.width - (badge.active ? badge.width + 6 : 0))
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.titleColor
                AppText.style: AppText.Body
                AppText.family: row.titleFamily
            }
            Loader {
                id: badge
                objectName: "titleBadge"
                x: titleText.width + 6
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: row.titleBadge !== null ? row.titleBadge : row.TitleBadge.lock
                active: row.titleBadge !== null || row.TitleBadge.lock !== null
            }
        }
        Text {
            width: parent.width
            visible: row.subtitle.length > 0
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: row.subtitleColor
            AppText.style: AppText.Caption1
        }
    }

    Item {
        id: trailingView
        readonly property Item shown: row.trailing !== null ? trailingContent : row.kind === ListItem.Toggle ? rowSwitch : row.kind === ListItem.Open ? chevron : row.kind === ListItem.Options ? valueBox : null
        readonly property real trailingWidth: shown ? shown.implicitWidth : 0
        // In sort mode the slot morphs into the drag handle: it widens to
        // the handle's width, the trailing shrinks away (and takes no input,
        // focus or accessibility) and the handle slides in from the end.
        width: sortHandle.active ? trailingWidth + (48 - trailingWidth) * slotMorph.widthProgress : trailingWidth
        height: Math.max(shown ? shown.implicitHeight : 0, sortHandle.active ? 48 : 0)
        x: row.width - row.rightPadding - width
        y: row.titleAlignment === ListItem.Top ? texts.y : (parent.height - height) / 2

        Item {
            id: trailingHolder
            width: trailingView.trailingWidth
            height: trailingView.shown ? trailingView.shown.implicitHeight : 0
            x: row.mirrored ? 0 : trailingView.width - width
            anchors.verticalCenter: parent.verticalCenter
            scale: slotMorph.trailingScale
            visible: scale > 0
            enabled: !row.sorting
            // (Also while the page holding the row is hidden, and in a row
            // with nothing at its end, where the empty holder would be a
            // node a screen reader cannot see.)
            Accessible.ignored: row.sorting || !visible || trailingView.shown === null
        Loader {
            id: trailingContent
            sourceComponent: row.trailing
            active: row.trailing !== null
        }
        AppSwitch {
            id: rowSwitch
            objectName: "rowSwitch"
            visible: trailingView.shown === rowSwitch
            name: row.title
            checked: row.checked
            enabled: row.actionable
            activeFocusOnTab: false
            // The row is the check box a screen reader sees: one node.
            Accessible.ignored: true
            onToggled: value => row.request(row.changed, value)
        }
        // The value button of the options kind: the current value (at most
        // 160 px) and the up-and-down chevron, the anchor of the options'
        // popup menu (over it, end edges aligned).
        CommonPopupBox {
            id: valueBox
            objectName: "optionsValue"
            visible: trailingView.shown === valueBox
            enabled: row.actionable && row.kind === ListItem.Options
            placement: PopupPlacement.OverAnchorEnd
            sourceColor: row.color
            popup: optionsMenu
            implicitWidth: valueRow.implicitWidth + 16
            implicitHeight: Math.max(40, valueRow.implicitHeight)
            width: implicitWidth
            height: implicitHeight
            Row {
                id: valueRow
                x: 8
                y: (valueBox.height - height) / 2
                spacing: 4
                PopupValueText {
                    anchors.verticalCenter: parent.verticalCenter
                    value: row.kind === ListItem.Options ? row.optionLabel(row.value) : ""
                    maxTextWidth: 160
                }
                GlyphIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "chevronUpDown"
                    size: 18
                    color: Theme.onSurfaceVariant
                    Accessible.ignored: true
                }
            }
        }
        // The rows are bound here: the popup frame hands `popupProperties`
        // to no menu yet. (qmllint in Qt 6.4 does not follow ids into an
        // inline component.)
        Component {
            id: optionsMenu
            CommonPopupMenu {
                items: row.optionEntries() // qmllint disable unqualified
            }
        }
        GlyphIcon {
            id: chevron
            visible: trailingView.shown === chevron
            glyph: "chevronRight"
            color: Theme.onSurfaceVariant
            Accessible.ignored: true
        }
        }

        Loader {
            id: sortHandle
            active: row.sorting || sortMorph.running
            width: 48
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            x: row.mirrored ? -(1 - slotMorph.handleProgress) * width : trailingView.width - width + (1 - slotMorph.handleProgress) * width
            sourceComponent: SortHandle {
                objectName: "sortHandle"
            }
        }
    }
    }
}
