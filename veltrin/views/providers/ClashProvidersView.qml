import QtQuick
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Sheets
import Veltrin.Forms
import Veltrin.Editor
import Veltrin.Views.Providers

// The stored rule providers: one row each (name with its behaviour, remote
// or local), added from scratch in the editor or from URLs through the
// named URL form (one, or a batch named after the URLs' files); a local
// provider opens in the editor, a remote one read-only; the row's menu
// edits, syncs a remote one and deletes (asking, naming the profiles that
// use it). Every store goes through the providers action, which has the
// core compile the rule set.
CommonScaffold {
    id: page

    readonly property ClashProvidersPage model: ClashProvidersPage {}

    objectName: "clashProvidersPage"
    title: L10n.tr("ruleProviders")
    isLoading: busy.value === true
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    extraActions: [addMenu]

    function openEditor(key, label, editable) {
        BaseNavigator.push(page, editable ? editor : preview, {
            "key": key,
            "title": label
        });
    }
    function importUrls() {
        const answer = Sheets.showFormSheet(page, urlForm);
        answer.finished.connect(value => {
            if (value)
                page.model.importUrls(value);
        });
    }

    CellValue {
        id: busy
        cell: "loading"
        argument: "ruleProviders"
    }

    // Components reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: addMenu
        CommonPopupBox {
            id: box
            objectName: "addProviderMenu"
            placement: PopupPlacement.OverAnchorEnd
            implicitWidth: addButton.implicitWidth
            implicitHeight: addButton.implicitHeight
            popup: Component {
                CommonPopupMenu {
                    items: [{
                            label: L10n.tr("startFromScratch"),
                            action: () => page.openEditor("", "", true)
                        }, {
                            label: L10n.tr("importUrl"),
                            action: () => page.importUrls()
                        }]
                }
            }
            TonalButtonGroup {
                id: addButton
                extent: 44
                TonalIconButton {
                    objectName: "addProviderButton"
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
        id: urlForm
        NamedUrlForm {
            formTitle: L10n.tr("importUrl")
            batchAllowed: true
            remoteOnly: true
            existing: page.model.urls
            reservedLabels: page.model.labels
        }
    }
    Component {
        id: editor
        EditorPage {
            id: editorPage
            property string key
            objectName: "providerEditor"
            titleEditable: true
            language: "yaml"
            schema: "provider"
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
    Component {
        id: preview
        EditorPage {
            id: previewPage
            property string key
            objectName: "providerPreview"
            language: "yaml"
            schema: "provider"
            Component.onCompleted: page.model.openPreview(previewPage.model, previewPage.key)
        }
    }
    Component {
        id: chip
        TonalChip {}
    }
    // qmllint enable unqualified

    NullStatusSwitcher {
        anchors.fill: parent
        loading: !page.model.loaded
        isEmpty: page.model.rows.length === 0
        emptyStatus: Component {
            NullStatus {
                label: L10n.tr("nullTip", [L10n.tr("ruleProviders")])
                illustration: Illustrations.Rules
            }
        }

        Flickable {
            id: body
            objectName: "providersList"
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
                        width: rows.width
                        Accessible.role: Accessible.Grouping
                        Accessible.name: modelData.label
                        Accessible.ignored: !visible
                        menuItems: (modelData.editable ? [{
                                    label: L10n.tr("edit"),
                                    action: () => page.openEditor(region.modelData.key, region.modelData.label, true)
                                }] : []).concat(modelData.remote ? [{
                                    label: L10n.tr("sync"),
                                    action: () => page.model.sync(region.modelData.key)
                                }] : []).concat([{
                                    label: L10n.tr("delete"),
                                    destructive: true,
                                    action: () => page.model.remove(region.modelData.key)
                                }])
                        ListItem {
                            objectName: "providerRow"
                            width: region.width
                            title: region.modelData.label
                            subtitle: region.modelData.remote ? L10n.tr("remote") : L10n.tr("local")
                            titleBadge: Component {
                                TonalChip {
                                    label: region.modelData.behavior
                                }
                            }
                            tapped: () => page.openEditor(region.modelData.key, region.modelData.label, region.modelData.editable)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
