import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind

// One line on a screen with managed rows explaining the locks; nothing
// (no space) when the profile manages none of the screen's `keys`. Once one
// of them is taken over it explains the open lock too.
Item {
    id: hint

    property var keys: []
    readonly property var managedKeys: managed.value === null || managed.value === undefined ? [] : managed.value
    readonly property var ownedKeys: owned.value === null || owned.value === undefined ? [] : owned.value
    readonly property var shownKeys: Array.from(keys).filter(key => Array.from(managedKeys).indexOf(key) >= 0)
    readonly property bool anyOwned: shownKeys.some(key => Array.from(ownedKeys).indexOf(key) >= 0)

    visible: shownKeys.length > 0
    implicitWidth: 360
    implicitHeight: visible ? Math.max(18, label.implicitHeight) + 16 : 0
    width: parent ? parent.width : implicitWidth

    CellValue {
        id: managed
        cell: "managedSettings"
    }
    CellValue {
        id: owned
        cell: "appSetting"
        field: "ownedSettings"
    }

    GlyphIcon {
        id: icon
        x: 16
        glyph: "info"
        size: 18
        color: Theme.onSurfaceVariant
        Accessible.ignored: true
    }
    Text {
        id: label
        objectName: "hintText"
        x: icon.x + icon.width + 8
        width: hint.width - x - 16
        text: hint.anyOwned ? L10n.tr("managedSettingsHint") + " " + L10n.tr("managedSettingsOwnedHint")
                            : L10n.tr("managedSettingsHint")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Caption1
    }
}
