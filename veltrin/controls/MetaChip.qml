import QtQuick
import Veltrin.Ui

// A quiet label on the raised surface (radius 8; padding 4 by 2).
Item {
    id: chip

    property string label
    readonly property int surfaceLevel: SurfaceScope.raisedLevel

    implicitWidth: text.implicitWidth + 8
    implicitHeight: text.implicitHeight + 4
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.label
    Accessible.ignored: !visible

    SuperellipseShape {
        anchors.fill: parent
        radius: 8
        color: (Theme.surface, Theme.surfaceColor(chip.surfaceLevel))
    }

    Text {
        id: text
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, chip.width - 8))
        text: chip.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Caption2
        AppText.emphasized: true
    }
}
