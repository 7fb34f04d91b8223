import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Kit
import Veltrin.Glass

// One status message card with its entrance and exit and its sideways
// swipe. The transition runs a value t (forward 450 ms, back 300 ms, 200 ms
// when swiped); size, opacity and settle are curves of t chosen by the
// direction the run started in. A swipe past 35 % of the width or a fling
// of 700 px/s the way it moves dismisses the card; otherwise it snaps back.
Item {
    id: card

    required property string messageId
    required property string text
    required property string level
    required property bool shown
    required property bool swiped
    required property string actionText
    required property StatusMessages messages

    // The transition's value and the direction its run started in.
    property real t: 0
    property bool forward: true
    readonly property real sizeFactor: forward ? ShellCurves.interval(0, 0.8, t, ShellCurves.emphasizedDecelerate) : (swiped ? ShellCurves.emphasizedAccelerate(t) : ShellCurves.interval(0, 0.6, t, ShellCurves.emphasizedAccelerate))
    readonly property real fade: forward ? ShellCurves.interval(0, 0.5, t, ShellCurves.easeOut) : ShellCurves.interval(0.5, 1, t, ShellCurves.easeIn)
    readonly property real settle: swiped ? 1 : (forward ? ShellCurves.emphasizedDecelerate(t) : ShellCurves.interval(0.4, 1, t, ShellCurves.easeInCubic))

    readonly property var shadows: MessageCardLooks.shadows(Theme.role("shadow"))

    // The drag.
    property real dragX: 0
    property real dragWidth: 0
    property bool dismissing: false
    readonly property real dragProgress: dragWidth > 0 ? Math.min(1, Math.abs(dragX) / dragWidth) : 0

    width: parent ? parent.width : 0
    height: body.height * sizeFactor
    clip: true
    enabled: shown
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
    Accessible.ignored: !visible

    function run(toShown) {
        transition.stop();
        // The curves follow the direction a run started in from either
        // end: a card hidden during its entrance goes back along the
        // entrance's curves.
        if (t <= 0 || t >= 1)
            forward = toShown;
        transition.to = toShown ? 1 : 0;
        transition.duration = toShown ? 450 : (swiped ? 200 : 300);
        transition.duration = transition.duration * Math.abs(transition.to - t);
        transition.start();
    }
    function release(velocity) {
        if (dismissing)
            return;
        const x = dragX;
        const fling = Math.abs(velocity) >= 700 && x !== 0 && velocity !== 0 && Math.sign(velocity) === Math.sign(x);
        if (dragWidth > 0 && (fling || Math.abs(x) >= 0.35 * dragWidth)) {
            dismissing = true;
            away.to = Math.sign(x) * Math.max(dragWidth, Math.abs(x));
            away.start();
            return;
        }
        if (messages)
            messages.setDragging(messageId, false);
        snap.start();
    }

    Component.onCompleted: {
        if (shown)
            run(true);
        else
            hiddenAtBirth.start();
    }
    onShownChanged: run(shown)

    // Created hidden: gone after the next frame unless shown meanwhile.
    Timer {
        id: hiddenAtBirth
        interval: 0
        onTriggered: if (!card.shown && card.messages) card.messages.removed(card.messageId)
    }
    NumberAnimation {
        id: transition
        target: card
        property: "t"
        onFinished: if (card.t === 0 && !card.shown && card.messages) card.messages.removed(card.messageId)
    }
    NumberAnimation {
        id: snap
        target: card
        property: "dragX"
        to: 0
        duration: 300
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
    }
    NumberAnimation {
        id: away
        target: card
        property: "dragX"
        duration: 200
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1, 1]
        onFinished: if (card.messages) card.messages.dismiss(card.messageId, true)
    }

    Item {
        id: body
        width: card.width
        height: surface.height + 10
        opacity: card.fade * (1 - card.dragProgress)
        transform: [
            Translate {
                x: card.dragX
                y: (1 - card.settle) * -16
            },
            Scale {
                origin.x: body.width / 2
                origin.y: body.height / 2
                xScale: 0.94 + 0.06 * card.settle
                yScale: 0.94 + 0.06 * card.settle
            }
        ]

        // The raised surface's shadows (elevation 3), cut by the card's
        // own box as it collapses.
        SurfaceShadow {
            x: surface.x
            y: surface.y
            width: surface.width
            height: surface.height
            radius: 20
            shadows: card.shadows
        }

        SuperellipseShape {
            id: surface
            objectName: "cardSurface"
            anchors.right: parent.right
            anchors.rightMargin: 8
            y: 2
            width: Math.min(500, card.width - 16, row.implicitWidth + 32)
            height: Math.max(52, row.implicitHeight + 20)
            radius: 20
            color: card.level === "error" ? Theme.role("errorContainer") : Theme.surfaceColor(Theme.dark ? SurfaceScope.Block : SurfaceScope.Card)

            Behavior on color {
                ColorAnimation {
                    duration: 200
                }
            }

            Row {
                id: row
                anchors.centerIn: parent
                spacing: 12
                width: Math.min(implicitWidth, surface.width - 32)

                GlyphIcon {
                    visible: card.level !== "info"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    glyph: card.level === "success" ? "success" : (card.level === "warning" ? "warning" : "error")
                    color: card.level === "success" ? Theme.success : (card.level === "warning" ? Theme.warning : Theme.role("onErrorContainer"))
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 500 - 32 - (card.actionText.length > 0 ? 120 : 0) - (card.level !== "info" ? 32 : 0))
                    text: card.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: card.level === "error" ? Theme.role("onErrorContainer") : Theme.onSurfaceVariant
                    AppText.style: AppText.Subheadline
                    AppText.emphasized: true
                }
                TonalButton {
                    objectName: "cardAction"
                    visible: card.actionText.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    size: TonalButtonTheme.Compact
                    label: card.actionText
                    activated: function () {
                        if (card.messages)
                            card.messages.pressAction(card.messageId);
                    }
                }
            }
        }
    }

    DragHandler {
        id: drag
        target: null
        yAxis.enabled: false
        enabled: !card.dismissing
        onActiveChanged: {
            if (active) {
                // The card's own width: a short message's card is
                // narrower than the column it stands in.
                card.dragWidth = surface.width;
                snap.stop();
                if (card.messages)
                    card.messages.setDragging(card.messageId, true);
            } else {
                card.release(centroid.velocity.x);
            }
        }
        onTranslationChanged: if (active) card.dragX = translation.x
    }
}
