import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Forms
import Veltrin.Views.Settings

// The excluded Wi-Fi names: while the machine is on one of them the
// application suspends itself. The location permission the Wi-Fi plugin
// reports stands first (reading the name needs it); then the names, each
// a row with its selection mark: a tap edits it (or, while selecting,
// selects it), a long press lifts it to reorder, Ctrl+Up/Down moves a
// focused one; Add, or Delete and Select all while some are selected.
CommonScaffold {
    id: page

    objectName: "onDemandPage"
    title: L10n.tr("onDemand")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    readonly property OnDemandPage onDemand: OnDemandPage {}
    readonly property Component inputDialog: Component {
        InputDialog {}
    }

    // Adds (no name) or edits a name in the input dialog.
    function addOrUpdate(name) {
        const editing = name !== undefined && name !== null;
        const result = BaseNavigator.showFloatingDialog(page, page.inputDialog, {
            "title": editing ? L10n.tr("editSsid") : L10n.tr("addSsid"), "labelText": "SSID", "value": editing ? name : "",
            "maxLength": page.onDemand.maxLength, "validator": text => page.onDemand.check(text, editing ? name : null)
        });
        result.finished.connect(() => {
            // A dismissed dialog (also one closed with the page) writes nothing.
            if (typeof result.value === "string")
                page.onDemand.addOrUpdate(editing ? name : null, result.value);
        });
    }

    Flickable {
        id: flick
        objectName: "onDemandList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(flick))
        bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(flick)) + 20
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: flick.width

            ListSection {
                width: parent.width
                title: L10n.tr("prerequisites")
                footer: L10n.tr("locationPermissionDesc")
                ListItem {
                    objectName: "locationPermission"
                    title: L10n.tr("locationPermission")
                    // qmllint disable unqualified
                    trailing: Component {
                        TonalButton {
                            objectName: "authorize"
                            // As wide as the wider of its two labels.
                            width: Math.max(implicitWidth, wider.implicitWidth + 28)
                            label: page.onDemand.granted ? L10n.tr("authorized") : L10n.tr("tapToAuthorize")
                            activated: function () {
                                page.onDemand.authorize();
                            }
                            Text {
                                id: wider
                                visible: false
                                text: L10n.tr("tapToAuthorize").length > L10n.tr("authorized").length ? L10n.tr("tapToAuthorize")
                                                                                                          : L10n.tr("authorized")
                                AppText.style: AppText.Subheadline
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            ListHeader {
                objectName: "excludeHeader"
                width: parent.width
                title: L10n.tr("excludeSsids")
                actions: page.onDemand.selecting ? [
                    { "glyph": "delete", "name": L10n.tr("delete"), "activated": function () { page.onDemand.deleteSelected(); } },
                    { "glyph": "check", "name": L10n.tr("selectAll"), "activated": function () { page.onDemand.selectAll(); } }
                ] : [
                    { "glyph": "add", "name": L10n.tr("add"), "activated": function () { page.addOrUpdate(null); } }
                ]
            }

            NullStatus {
                objectName: "ssidsEmpty"
                width: parent.width
                height: 240
                visible: page.onDemand.names.length === 0
                label: L10n.tr("ssidsEmpty")
                illustration: Illustrations.Wifi
            }

            ReorderableList {
                id: names
                objectName: "ssids"
                width: parent.width
                height: contentHeight
                interactive: false
                visible: page.onDemand.names.length > 0
                moved: function (from, to) {
                    page.onDemand.reorder(from, to);
                }
                model: Array.from(page.onDemand.names, name => ({ "name": name, "page": page, "drag": names.drag }))
                delegate: ListItem {
                    id: nameRow
                    required property int index
                    required property var modelData
                    readonly property OnDemandPage onDemand: modelData.page.onDemand
                    readonly property ReorderDrag reorder: modelData.drag
                    readonly property bool selected: onDemand.selection.indexOf(modelData.name) >= 0

                    objectName: "ssid"
                    width: ListView.view ? ListView.view.width : 0
                    SortableItem.index: index
                    ItemPositionProvider.position: BuildContextExtension.itemPosition(index, onDemand.names.length)
                    title: modelData.name
                    tapped: function () {
                        if (nameRow.onDemand.selecting)
                            nameRow.onDemand.toggleSelected(nameRow.modelData.name);
                        else
                            nameRow.modelData.page.addOrUpdate(nameRow.modelData.name);
                    }
                    pressed: lift.pressed && !lift.dragging
                    MouseArea {
                        id: lift
                        anchors.fill: parent
                        anchors.rightMargin: 56
                        preventStealing: dragging
                        property bool dragging: false
                        Accessible.ignored: true
                        onClicked: nameRow.activate()
                        onPressAndHold: mouse => {
                            nameRow.reorder.begin(nameRow.index, nameRow, mapToItem(null, mouse.x, mouse.y));
                            dragging = nameRow.reorder.active;
                        }
                        onPositionChanged: mouse => {
                            if (dragging)
                                nameRow.reorder.update(mapToItem(null, mouse.x, mouse.y));
                        }
                        onReleased: {
                            if (dragging)
                                nameRow.reorder.finish();
                            dragging = false;
                        }
                        onCanceled: {
                            if (dragging)
                                nameRow.reorder.cancel();
                            dragging = false;
                        }
                    }
                    // The check box at the row's end.
                    CommonCheckBox {
                        objectName: "ssidMark"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        name: nameRow.modelData.name
                        value: nameRow.selected
                        changed: function () {
                            nameRow.onDemand.toggleSelected(nameRow.modelData.name);
                        }
                    }
                    Keys.onPressed: event => {
                        if (!(event.modifiers & Qt.ControlModifier))
                            return;
                        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down)
                            event.accepted = nameRow.reorder.requestMove(index, index + (event.key === Qt.Key_Up ? -1 : 1));
                    }
                }
            }

            ListFooter {
                width: parent.width
                footerText: L10n.tr("excludeSsidsDesc")
            }
        }
    }
}
