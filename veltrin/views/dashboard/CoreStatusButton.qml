import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Views.Dashboard

// The core's state in the dashboard's title bar: the pulse, and on the
// desktop while the core is not connected the state in words. A press
// asks before restarting the core ("force restart" while connected); while
// connecting, or while "Connecting…" must stay on screen, it does nothing.
// Never drawn disabled. The icon and the labelled forms swap with a fade
// and scale.
Item {
    id: root

    readonly property bool compact: holdState.compact
    readonly property string shownText: holdState.shown === "connecting" ? L10n.tr("connecting") : L10n.tr("disconnected")
    readonly property int surfaceLevel: SurfaceScope.raisedLevel

    function press() {
        const key = holdState.pressPrompt();
        if (key === "restartCoreTip")
            restart.run([L10n.tr("restartCoreTip")]);
        else if (key === "forceRestartCoreTip")
            restart.run([L10n.tr("forceRestartCoreTip")]);
    }

    objectName: "coreStatusButton"
    implicitWidth: box.width
    implicitHeight: 44
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: L10n.tr("coreStatus")
    Accessible.description: holdState.shown === "connected" ? "" : shownText
    Accessible.onPressAction: root.press()
    Accessible.ignored: !visible
    Keys.onSpacePressed: root.press()
    Keys.onReturnPressed: root.press()

    CellValue {
        id: status
        cell: "coreStatus"
    }
    CoreStatusState {
        id: holdState
        status: status.value ?? "disconnected"
        mobile: ViewScope.isMobile
    }
    Command {
        id: restart
        name: "core.restart"
    }

    // One form of the button: the pulse, with the state in words when
    // labelled. The two swap by fading and scaling from 0.4 about their
    // right edge (300 ms, ease-in-back in, ease-out-back out).
    component Form: SuperellipseShape {
        id: form

        property bool shown: false
        property bool labelled: false
        property string statusShown
        property string label
        property int surfaceLevel
        property real t: shown ? 1 : 0

        width: labelled ? row.width + 40 : 44
        height: 44
        radius: 1000
        visible: t > 0
        opacity: t
        scale: 0.4 + 0.6 * t
        transformOrigin: Item.Right
        color: (Theme.surface, Theme.surfaceColor(surfaceLevel))

        Behavior on t {
            NumberAnimation {
                duration: 300
                easing.type: form.shown ? Easing.OutBack : Easing.InBack
            }
        }

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8

            CorePulse {
                anchors.verticalCenter: parent.verticalCenter
                width: form.labelled ? words.height : 24
                height: width
                status: form.statusShown
                warningColor: DashboardStyle.warning
                errorColor: Theme.error
                reducedMotion: Motion.reduced
            }
            Text {
                id: words
                objectName: form.labelled ? "coreStatusLabel" : ""
                anchors.verticalCenter: parent.verticalCenter
                visible: form.labelled
                text: form.label
                textFormat: Text.PlainText
                color: Theme.onSurface
                AppText.style: AppText.Subheadline
                AppText.emphasized: true
            }
        }
    }

    Item {
        id: box
        objectName: "coreStatusBox"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.compact ? iconForm.width : labelledForm.width
        height: 44

        Form {
            id: iconForm
            anchors.right: parent.right
            shown: root.compact
            statusShown: holdState.shown
            surfaceLevel: root.surfaceLevel
        }
        Form {
            id: labelledForm
            anchors.right: parent.right
            shown: !root.compact
            labelled: true
            statusShown: holdState.shown
            label: root.shownText
            surfaceLevel: root.surfaceLevel
        }
    }

    SuperellipseShape {
        anchors.fill: box
        anchors.margins: -3
        radius: 1000
        color: "transparent"
        borderColor: Theme.primary
        borderWidth: 2
        visible: root.activeFocus && FocusMovedByKey.moved
    }
    MouseArea {
        anchors.fill: box
        cursorShape: Qt.PointingHandCursor
        onClicked: root.press()
    }
}
