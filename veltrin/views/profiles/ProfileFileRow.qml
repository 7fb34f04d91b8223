import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Views.Profiles

// The edit page's file row: "Profile", the long age of the file's last
// change ("Unknown" without one), its size and the chevron. A tap edits the
// file; its menu has Edit and Upload. Nothing until the file was read, then
// it fades in.
ContextMenuRegion {
    id: region

    required property ProfileEditor editor
    signal editRequested

    objectName: "profileFileRow"
    visible: editor.fileKnown
    implicitHeight: visible ? fileRow.implicitHeight + 16 : 0
    opacity: visible ? 1 : 0
    Accessible.role: Accessible.Grouping
    Accessible.name: L10n.tr("profile")
    Accessible.ignored: !visible
    menuItems: (L10n.tr, [{
                label: L10n.tr("edit"),
                action: () => region.editRequested()
            }, {
                label: L10n.tr("upload"),
                action: () => region.editor.upload()
            }])

    Behavior on opacity {
        NumberAnimation {
            duration: Motion.reduced ? 0 : 300
            easing.type: Easing.OutCubic
        }
    }

    LastUpdateTimeText {
        id: age
        dateTime: region.editor.fileModified
        isShort: false
        active: region.visible
    }

    ListItem {
        id: fileRow
        y: 16
        width: region.width
        kind: ListItem.Open
        title: L10n.tr("profile")
        subtitle: region.editor.fileModified === null ? L10n.tr("unknown") : age.text
        opened: () => region.editRequested()
        trailing: Component {
            Row {
                spacing: 8
                Text {
                    objectName: "profileFileSize"
                    anchors.verticalCenter: parent.verticalCenter
                    text: region.editor.fileSize // qmllint disable unqualified
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    AppText.style: AppText.Footnote
                }
                GlyphIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "chevronRight"
                    color: Theme.onSurfaceVariant
                    Accessible.ignored: true
                }
            }
        }
    }
}
