import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Kit
import Veltrin.Scaffold

// The scrollbar with a hint pill beside the thumb while it is dragged: the
// pill shows the text the screen computes from the scroll progress (`hint`,
// a function of 0..1 returning a text or null) and, for a slowed scrub,
// its rate. It appears on the first scrub (after one frame at its place),
// and fades out 500 ms after the scrub ends.
Item {
    id: floating

    property Item target
    property var controller: null
    property var hint: null
    property bool thumbAlwaysVisible: false
    readonly property CommonScrollBar scrollBar: bar
    property bool hintVisible: false
    property bool hintMounted: false
    property var rateShown: null
    readonly property string hintText: {
        if (!hintMounted || !bar.scrollable || typeof hint !== "function")
            return "";
        const text = (bar.thumbRect, hint(bar.progress));
        return text ?? "";
    }

    function scrub(rate) {
        hideTimer.stop();
        if (rate !== null) {
            rateShown = rate;
            if (hintMounted) {
                hintVisible = true;
            } else {
                // Invisible for one frame, so it is laid out where it goes.
                hintMounted = true;
                showNext.restart();
            }
        } else {
            rateShown = null;
            hideTimer.restart();
        }
    }

    CommonScrollBar {
        id: bar
        anchors.fill: parent
        Accessible.role: Accessible.ScrollBar
        Accessible.name: UiLocalizations.scrollBar
        Accessible.ignored: !visible
        target: floating.target
        controller: floating.controller
        thumbAlwaysVisible: floating.thumbAlwaysVisible
        color: Theme.onSurface
        dark: Theme.dark
        onScrubbed: rate => floating.scrub(rate)
        onScrubEnded: floating.scrub(null)
    }

    Timer {
        id: showNext
        interval: 0
        onTriggered: {
            if (floating.hintMounted)
                floating.hintVisible = true;
        }
    }

    Timer {
        id: hideTimer
        interval: 500
        onTriggered: floating.hintVisible = false
    }

    Item {
        id: pill
        objectName: "scrollbarHintPill"
        visible: floating.hintMounted && floating.hintText.length > 0
        width: row.implicitWidth + 16
        height: row.implicitHeight + 8
        x: floating.width - (isTouchPlatform ? 40 : 20) - width - 10
        readonly property bool isTouchPlatform: false
        y: ScaffoldMeasures.hintPillCentre(bar.thumbRect.y + bar.thumbRect.height / 2, height, floating.height,
                                           BottomInsetScope.inset) - height / 2
        opacity: floating.hintVisible ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 150
            }
        }
        onOpacityChanged: {
            if (opacity === 0 && !floating.hintVisible)
                floating.hintMounted = false;
        }

        SurfaceShadow {
            objectName: "scrollbarHintShadow"
            anchors.fill: parent
            radius: 8
            shadows: ScaffoldMeasures.hintPillShadows
        }
        SuperellipseShape {
            anchors.fill: parent
            radius: 8
            color: (Theme.surface, Theme.surfaceColor(Theme.dark ? SurfaceScope.Block : SurfaceScope.Card))
        }
        Row {
            id: row
            x: 8
            y: 4
            spacing: 6
            Text {
                text: floating.hintText
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Caption1
                AppText.emphasized: true
            }
            Text {
                objectName: "scrollbarScrubRate"
                visible: floating.rateShown !== null && floating.rateShown < 1
                text: visible ? ScaffoldMeasures.rateText(floating.rateShown) : ""
                textFormat: Text.PlainText
                color: Theme.primary
                AppText.style: AppText.Caption1
                AppText.emphasized: true
            }
        }
    }
}
