import QtQuick
import Veltrin.Ui
import Veltrin.Views.Dashboard

// One line that shrinks to fit (down to 75 % of its size, aligned to the
// start), and beyond that is cut with an ellipsis and shows the whole text
// in a tooltip.
Item {
    id: fit

    property string text
    property int style: AppText.Body
    property bool emphasized: false
    property color color: Theme.onSurface
    readonly property real naturalWidth: measure.implicitWidth
    // 1 when it fits, down to 0.75 when scaled, 0 when cut.
    readonly property real fitScale: DashboardLayout.fitScale(naturalWidth, width)

    implicitWidth: naturalWidth
    implicitHeight: measure.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: fit.text
    Accessible.ignored: !visible

    Text {
        id: measure
        visible: false
        text: fit.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        AppText.style: fit.style
        AppText.emphasized: fit.emphasized
    }
    Text {
        id: shown
        objectName: "dashboardFitText"
        anchors.verticalCenter: parent.verticalCenter
        width: fit.fitScale > 0 ? fit.naturalWidth : fit.width
        transformOrigin: Item.Left
        scale: fit.fitScale > 0 ? fit.fitScale : 1
        text: fit.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: fit.color
        AppText.style: fit.style
        AppText.emphasized: fit.emphasized
        TooltipText {}
    }
}
