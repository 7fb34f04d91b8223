import QtQuick
import Veltrin.Ui
import Veltrin.Icons

// The icon of a target given as text (an address or a data text): the
// picture once it has come, an empty square while it loads, and the
// monogram of `monogramName` (or the placeholder without one) when there
// is no icon or it fails.
Item {
    id: icon

    property string src
    // null: no monogram, the placeholder is the fallback.
    property var monogramName: null
    property real side: 24
    readonly property bool showsFallback: loader.status === IconLoader.None || loader.status === IconLoader.Failed

    implicitWidth: side
    implicitHeight: side

    IconLoader {
        id: loader
        source: icon.src
    }
    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        visible: status === Image.Ready
        source: loader.imageUrl
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: false
        sourceSize.width: Math.min(192, Math.ceil(icon.side * 2))
        sourceSize.height: Math.min(192, Math.ceil(icon.side * 2))
    }
    GroupMonogram {
        objectName: "monogram"
        anchors.centerIn: parent
        visible: icon.showsFallback && icon.monogramName !== null
        name: icon.monogramName === null ? "" : String(icon.monogramName)
        side: icon.side
    }
    ImagePlaceholder {
        objectName: "placeholder"
        anchors.centerIn: parent
        visible: icon.showsFallback && icon.monogramName === null
        side: icon.side
    }
}
