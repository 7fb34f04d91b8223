import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Sheets
import Veltrin.Editor
import Veltrin.Navigation
import Veltrin.Views.Proxies

// The providers of the running configuration under "External resources":
// the header's button updates them all (loading while that runs), a row
// shows the provider's count or traffic line and how long ago it was
// updated, or a turning mark while its own update runs (then it takes no
// tap and no menu). A text provider's row opens its file read-only; its
// menu edits the file, uploads new content, syncs a remote provider and
// shows a subscription's details. Names come from configuration files:
// plain text.
Column {
    id: section

    readonly property ExternalProviderRows rows: rows
    // The provider a page opens for (the page reads them as it is made).
    property string openName
    property string openPath

    objectName: "externalProviders"
    visible: rows.count > 0

    ExternalProviderRows {
        id: rows
    }
    ProviderFileEditor {
        id: fileEditor
    }
    Command {
        id: updateAll
        name: "proxies.updateAllProviders"
    }
    Command {
        id: sync
        name: "proxies.syncProvider"
    }
    Command {
        id: upload
        name: "proxies.uploadProvider"
    }

    function openFile(row, name, editable) {
        const path = rows.filePathAt(row);
        if (path.length === 0)
            return;
        section.openName = name;
        section.openPath = path;
        Sheets.showExtend(section, editable ? editPage : previewPage, {});
    }

    // qmllint disable unqualified
    Component {
        id: previewPage
        EditorPage {
            readonly property string providerName: section.openName
            readonly property string providerPath: section.openPath
            objectName: "providerPreviewPage"
            title: providerName
            schema: "provider"
            Component.onCompleted: fileEditor.open(model, providerName, providerPath, false)
        }
    }
    Component {
        id: editPage
        EditorPage {
            id: edit
            readonly property string providerName: section.openName
            readonly property string providerPath: section.openPath
            objectName: "providerEditPage"
            title: providerName
            schema: "provider"
            readOnly: false
            Component.onCompleted: fileEditor.open(model, providerName, providerPath, true)
            Connections {
                target: fileEditor
                function onSaved() {
                    BaseNavigator.pop(edit);
                }
            }
        }
    }
    // qmllint enable unqualified

    ListHeader {
        objectName: "providersHeader"
        width: section.width
        title: L10n.tr("providers")
        actions: [{
                "glyph": "refresh",
                "name": L10n.tr("update"),
                "loading": updateAll.running,
                "activated": () => updateAll.run([])
            }]
    }

    ListSection {
        width: section.width

        Repeater {
            model: rows
            // qmllint disable unqualified
            delegate: ListItem {
                id: row

                required property int index
                required property string name
                required property string countText
                required property string meterText
                required property real usage
                required property var updateAt
                required property string updatingKey
                required property bool tappable
                required property var menu
                readonly property bool updating: isUpdating.value === true

                objectName: "provider_" + index
                width: section.width
                title: name
                subtitle: meterText.length > 0 ? meterText : countText
                tapped: tappable && !updating ? () => section.openFile(index, name, false) : null
                Accessible.name: name
                Accessible.description: subtitle

                CellValue {
                    id: isUpdating
                    cell: "isUpdating"
                    argument: row.updatingKey
                }
                LastUpdateTimeText {
                    id: age
                    dateTime: row.updateAt
                    isShort: true
                    active: row.visible && !row.updating
                }
                ContextMenuRegion {
                    anchors.fill: parent
                    menuItems: {
                        if (row.updating)
                            return [];
                        const items = {
                            "edit": {
                                "label": L10n.tr("edit"),
                                "action": () => section.openFile(row.index, row.name, true)
                            },
                            "upload": {
                                "label": L10n.tr("upload"),
                                "action": () => upload.run([row.name])
                            },
                            "sync": {
                                "label": L10n.tr("sync"),
                                "action": () => sync.run([row.name])
                            }
                        };
                        return row.menu.filter(id => items[id] !== undefined).map(id => items[id]);
                    }
                }
                trailing: Component {
                    Item {
                        implicitWidth: row.updating ? 24 : when.implicitWidth
                        implicitHeight: 24
                        Text {
                            id: when
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            opacity: row.updating ? 0 : 1
                            text: row.updateAt === null ? "" : age.text
                            textFormat: Text.PlainText
                            color: Theme.onSurfaceVariant
                            AppText.style: AppText.Subheadline
                            Behavior on opacity {
                                NumberAnimation {
                                    duration: Motion.reduced ? 0 : 300
                                }
                            }
                        }
                        GlyphIcon {
                            objectName: "providerUpdating"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: opacity > 0
                            opacity: row.updating ? 1 : 0
                            size: 24
                            glyph: "refresh"
                            color: Theme.primary
                            Behavior on opacity {
                                NumberAnimation {
                                    duration: Motion.reduced ? 0 : 300
                                }
                            }
                            RotationAnimator on rotation {
                                running: row.updating && row.visible
                                from: 0
                                to: 360
                                duration: 1000
                                loops: Animation.Infinite
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
