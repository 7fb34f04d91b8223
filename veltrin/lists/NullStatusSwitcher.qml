import QtQuick
import Veltrin.Kit
import Veltrin.Lists

// Content, its own placeholder, the no-results placeholder of a search,
// or (only after 400 ms of loading) the loading placeholder, cross-faded
// with a scale from 0.92: 300 ms in (emphasized decelerate), 150 ms out
// (ease-in); the first view shows at once. Once loaded it stays loaded.
// The page's content is the switcher's children.
Item {
    id: switcher

    property bool loading: false
    property bool isEmpty: false
    property bool isSearching: false
    property Component loadingStatus: null
    property Component emptyStatus: null
    default property alias content: contentLayer.data

    property bool loaded: !loading
    property bool loadingDue: false
    readonly property int slot: !loaded ? 0 : (isEmpty && isSearching ? 2 : (isEmpty ? 1 : 3))
    readonly property bool blank: !loaded && !loadingDue
    property bool settled: false

    onLoadingChanged: if (!loading) {
        loaded = true;
        delay.stop();
    }
    Component.onCompleted: {
        if (!loaded && loadingStatus)
            delay.start();
        settle.start();
    }
    clip: true

    // The first view shows without a transition; later ones cross-fade.
    Timer {
        id: settle
        interval: 0
        onTriggered: switcher.settled = true
    }
    Timer {
        id: delay
        interval: 400
        onTriggered: switcher.loadingDue = true
    }

    component Layer: Item {
        id: layer
        required property bool shown
        required property bool animated
        anchors.fill: parent
        visible: opacity > 0
        opacity: shown ? 1 : 0
        scale: 0.92 + 0.08 * opacity
        Behavior on opacity {
            enabled: layer.animated
            NumberAnimation {
                duration: Motion.duration(layer.shown ? 300 : 150)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: layer.shown ? [0.05, 0.7, 0.1, 1, 1, 1] : [0.42, 0, 1, 1, 1, 1]
            }
        }
    }

    Layer {
        shown: !switcher.blank && switcher.slot === 0
        animated: switcher.settled
        Loader {
            anchors.fill: parent
            active: switcher.loadingStatus !== null && parent.visible
            sourceComponent: switcher.loadingStatus
        }
    }
    Layer {
        shown: !switcher.blank && switcher.slot === 1
        animated: switcher.settled
        Loader {
            anchors.fill: parent
            active: switcher.emptyStatus !== null && parent.visible
            sourceComponent: switcher.emptyStatus
        }
    }
    Layer {
        shown: !switcher.blank && switcher.slot === 2
        animated: switcher.settled
        Loader {
            anchors.fill: parent
            active: parent.visible
            sourceComponent: NullStatus {
                objectName: "noResults"
                label: UiLocalizations.noSearchResults
                illustration: Illustrations.Search
            }
        }
    }
    Layer {
        id: contentLayer
        objectName: "contentLayer"
        shown: !switcher.blank && switcher.slot === 3
        animated: switcher.settled
    }
}
