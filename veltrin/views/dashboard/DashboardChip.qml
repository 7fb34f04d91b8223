import QtQuick
import Veltrin.Ui
import Veltrin.Views.Dashboard

// A status chip: a 24-high capsule in the tone's fill with its label in
// the tone's text colour ("idle": block and muted, "ok": the success
// container, "warn": the warning container).
Item {
    id: chip

    property string label
    property string tone: "idle"
    readonly property color fill: tone === "ok" ? DashboardStyle.successContainer
                                                : tone === "warn" ? DashboardStyle.warningContainer : DashboardStyle.block
    readonly property color foreground: tone === "ok" ? DashboardStyle.onSuccessContainer
                                                      : tone === "warn" ? DashboardStyle.onWarningContainer
                                                                        : DashboardStyle.muted

    implicitWidth: text.implicitWidth + 20
    implicitHeight: 24

    Accessible.role: Accessible.StaticText
    Accessible.name: chip.label
    Accessible.ignored: !visible

    SuperellipseShape {
        anchors.fill: parent
        radius: 1000
        color: chip.fill
    }
    Text {
        id: text
        anchors.verticalCenter: parent.verticalCenter
        x: 10
        width: parent.width - 20
        text: chip.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: chip.foreground
        AppText.style: AppText.Caption1
        AppText.emphasized: true
    }
}
