import QtQuick
import Veltrin.Ui
import Veltrin.Controls

// The date a subscription expires, as a pill: primary while it lies ahead
// (also at this very instant), the error colour once it has passed; the
// fill is that colour at 0.15. Only the date shows.
Item {
    id: chip

    property date expiry
    readonly property bool expired: ChipDates.expired(expiry)
    readonly property color tone: expired ? Theme.role("error") : Theme.primary

    implicitWidth: text.implicitWidth + 16
    implicitHeight: text.implicitHeight + 4

    Accessible.role: Accessible.StaticText
    Accessible.name: text.text
    Accessible.description: UiLocalizations.expireTime
    Accessible.ignored: !visible

    SuperellipseShape {
        anchors.fill: parent
        radius: 1000
        color: Theme.withOpacity(chip.tone, 0.15)
    }

    Text {
        id: text
        anchors.centerIn: parent
        text: ChipDates.dateText(chip.expiry)
        textFormat: Text.PlainText
        maximumLineCount: 1
        color: chip.tone
        AppText.style: AppText.Caption1
        AppText.emphasized: true
    }
}
