import QtQuick
import Veltrin.Ui
import Veltrin.Controls

// A title with a trailing label chip and an expiry chip. The expiry chip
// shows only while the title keeps at least its own width, or half the
// row when it is longer, beside the chips and their 8 px gaps. Texts are
// the owner's: plain, one line, elided.
Item {
    id: chipTitle

    property string title
    property string chipLabel
    property var expiry: null
    readonly property bool hasExpiry: expiry !== null && expiry !== undefined
    readonly property int surfaceLevel: SurfaceScope.raisedLevel
    readonly property real chipsWidth: (chipLabel.length > 0 ? labelChip.implicitWidth + 8 : 0) + expireChip.implicitWidth
    readonly property bool expiryFits: hasExpiry && width - (chipsWidth + 8) >= Math.min(titleText.implicitWidth, width / 2)

    implicitWidth: titleText.implicitWidth + (chipLabel.length > 0 ? labelChip.implicitWidth + 8 : 0) + (hasExpiry ? expireChip.implicitWidth + 8 : 0)
    implicitHeight: Math.max(titleText.implicitHeight, labelChip.implicitHeight)

    Row {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 8
        Text {
            id: titleText
            width: Math.min(implicitWidth, Math.max(0, chipTitle.width - (labelChip.visible ? labelChip.width + 8 : 0) - (expireChip.visible ? expireChip.width + 8 : 0)))
            anchors.verticalCenter: parent.verticalCenter
            text: chipTitle.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            AppText.style: AppText.Body
        }
        TonalChip {
            id: labelChip
            objectName: "labelChip"
            anchors.verticalCenter: parent.verticalCenter
            visible: chipTitle.chipLabel.length > 0
            label: chipTitle.chipLabel
        }
        ExpireChip {
            id: expireChip
            objectName: "expireChip"
            anchors.verticalCenter: parent.verticalCenter
            visible: chipTitle.expiryFits
            expiry: chipTitle.hasExpiry ? chipTitle.expiry : new Date(NaN)
        }
    }
}
