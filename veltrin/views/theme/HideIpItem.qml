import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Forms

// Hide IP: a switch row standing in the page's list itself (no header, no
// card) that writes `hideIp` alone; the provider may manage it.
ManagedSetting {
    id: item

    settingKey: "app.hideIp"
    takenOver: function () { writer.run(["appSetting", "hideIp", stored.value !== true]); }

    CellValue {
        id: stored
        cell: "appSetting"
        field: "hideIp"
    }
    Command {
        id: writer
        name: "settings.write"
    }

    row: ListItem {
        objectName: "hideIpRow"
        kind: ListItem.Toggle
        title: L10n.tr("hideIp")
        subtitle: L10n.tr("hideIpDesc")
        titleBadge: item.badge
        leading: Component {
            GlyphIcon {
                glyph: "eyeOff"
                color: Theme.onSurfaceVariant
            }
        }
        checked: stored.value === true
        changed: function (value) { writer.run(["appSetting", "hideIp", value]); }
    }
}
