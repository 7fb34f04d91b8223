import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Editor
import Veltrin.Views.Providers

// The stored scripts: one row each (name, local or remote, a spinner while
// it downloads, else the time of its last write), a new one started from
// the template in the editor or imported from an http or https URL; a tap
// or "Edit" opens the editor, "Sync" downloads a remote one again, "Delete"
// asks first. A downloaded script is only stored: it runs when a
// configuration is built with it, in the evaluator.
CommonScaffold {
    id: page

    readonly property ScriptsPage model: ScriptsPage {}

    objectName: "scriptsPage"
    title: L10n.tr("script")
    isLoading: busy.value === true
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    extraActions: [addMenu]

    function openEditor(key, label) {
        BaseNavigator.push(page, editor, {
            "key": key,
            "title": label
        });
    }
    function importUrl() {
        const answer = BaseNavigator.showFloatingDialog(page, page.urlDialog, {
            "title": L10n.tr("importUrl"),
            "labelText": L10n.tr("url"),
            "maxLength": 2048,
            "validator": text => page.model.urlProblem(text)
        });
        answer.finished.connect(() => {
            if (typeof answer.value === "string")
                page.model.importUrl(answer.value);
        });
    }

    readonly property Component urlDialog: Component {
        InputDialog {}
    }

    CellValue {
        id: busy
        cell: "loading"
        argument: "scripts"
    }

    // Components reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: addMenu
        CommonPopupBox {
            id: box
            objectName: "addScriptMenu"
            placement: PopupPlacement.OverAnchorEnd
            implicitWidth: addButton.implicitWidth
            implicitHeight: addButton.implicitHeight
            popup: Component {
                CommonPopupMenu {
                    items: [{
                            label: L10n.tr("startFromScratch"),
                            action: () => page.openEditor("", "")
                        }, {
                            label: L10n.tr("importUrl"),
                            action: () => page.importUrl()
                        }]
                }
            }
            TonalButtonGroup {
                id: addButton
                extent: 44
                TonalIconButton {
                    objectName: "addScriptButton"
                    extent: 44
                    iconSize: 24
                    glyph: "add"
                    name: L10n.tr("add")
                    activated: () => box.open()
                }
            }
        }
    }
    Component {
        id: editor
        EditorPage {
            id: editorPage
            property string key
            objectName: "scriptEditor"
            titleEditable: true
            language: "javascript"
            readOnly: false
            Component.onCompleted: page.model.openEditor(editorPage.model, editorPage.key)
            Connections {
                target: page.model
                function onSaved() {
                    BaseNavigator.pop(editorPage);
                }
            }
        }
    }
    // qmllint enable unqualified

    NullStatusSwitcher {
        anchors.fill: parent
        loading: !page.model.loaded
        isEmpty: page.model.rows.length === 0
        emptyStatus: Component {
            NullStatus {
                label: L10n.tr("nullTip", [L10n.tr("script")])
                illustration: Illustrations.Scripts
            }
        }

        Flickable {
            id: body
            objectName: "scriptsList"
            height: parent ? parent.height : 0
            width: parent ? parent.width : 0
            contentHeight: rows.height + (BottomInsetScope.inset, BuildContextExtension.bottomInset(body)) + 20
            topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(body))
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ListSection {
                id: rows
                x: 16
                width: body.width - 32
                // Delegates reach the page around them (6.4 lints them unbound).
                // qmllint disable unqualified
                Repeater {
                    model: page.model.rows
                    delegate: ContextMenuRegion {
                        id: region
                        required property var modelData
                        readonly property bool updating: updatingKey.value === true
                        width: rows.width
                        Accessible.role: Accessible.Grouping
                        Accessible.name: modelData.label
                        Accessible.ignored: !visible
                        menuItems: updating ? [] : [{
                                label: L10n.tr("edit"),
                                action: () => page.openEditor(region.modelData.key, region.modelData.label)
                            }].concat(modelData.remote ? [{
                                    label: L10n.tr("sync"),
                                    action: () => page.model.sync(region.modelData.key)
                                }] : []).concat([{
                                    label: L10n.tr("delete"),
                                    destructive: true,
                                    action: () => page.model.remove(region.modelData.key)
                                }])
                        CellValue {
                            id: updatingKey
                            cell: "isUpdating"
                            argument: region.modelData.updatingKey
                        }
                        LastUpdateTimeText {
                            id: age
                            dateTime: region.modelData.updated
                            isShort: true
                            active: region.visible
                        }
                        ListItem {
                            objectName: "scriptRow"
                            width: region.width
                            title: region.modelData.label
                            subtitle: region.modelData.remote ? L10n.tr("remote") : L10n.tr("local")
                            trailing: region.updating ? spinner : ageText
                            tapped: () => page.openEditor(region.modelData.key, region.modelData.label)
                        }
                        Component {
                            id: spinner
                            LoadingRing {
                                implicitWidth: 24
                                implicitHeight: 24
                            }
                        }
                        Component {
                            id: ageText
                            Text {
                                text: age.text
                                textFormat: Text.PlainText
                                color: Theme.onSurfaceVariant
                                AppText.style: AppText.Footnote
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
