import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// A member's delay or its test state: a turning mark while the test runs,
// a faint clock while it waits, a bolt before the first test, else the
// number or "Timeout" / "Failed" in the delay's colour. A tap tests again.
Item {
    id: delay

    // 0 running, 1 queued, 2 untested, 3 a value, 4 time-out, 5 failed.
    property int state: 2
    property string text
    // -1 none, 0 success, 1 warning, 2 error.
    property int tone: -1
    property var activated: null
    readonly property real line: Theme.measure.textHeightOf(AppText.Caption2)
    readonly property bool actionable: state >= 2 && typeof activated === "function"

    function activate() {
        if (!actionable)
            return;
        const call = activated;
        call();
    }

    implicitWidth: state >= 3 ? label.implicitWidth : line
    implicitHeight: line
    activeFocusOnTab: actionable

    Accessible.role: Accessible.Button
    Accessible.name: state >= 3 ? delay.text : L10n.tr("delayTest")
    Accessible.onPressAction: delay.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: delay.activate()
    Keys.onReturnPressed: delay.activate()

    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        visible: delay.state >= 3
        text: delay.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.weight: Font.DemiBold
        color: delay.tone === 0 ? Theme.success : delay.tone === 1 ? Theme.warning : Theme.role("error")
        AppText.style: AppText.Caption2
    }
    GlyphIcon {
        id: mark
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: delay.state < 3
        size: delay.line
        glyph: delay.state === 0 ? "refresh" : delay.state === 1 ? "clock" : "bolt"
        color: Theme.primary
        opacity: delay.state === 1 ? 0.38 : 1
        RotationAnimator on rotation {
            running: delay.state === 0 && delay.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
    FocusRing {
        anchors.fill: parent
        anchors.leftMargin: -3
        anchors.rightMargin: -3
        anchors.topMargin: -2
        anchors.bottomMargin: -2
        radius: 4
        visible: delay.activeFocus
    }
    TapHandler {
        enabled: delay.actionable
        onTapped: delay.activate()
    }
}
