import QtQuick
import Veltrin.Sheets

// A page in a sheet: the body full height, the toolbar floating over its
// top on a fading scrim of the sheet's colour, and the optional footer at
// the bottom, lifted so that it stays on screen while the sheet is pulled
// down.
Item {
    id: root

    property color color: "transparent"
    // The sheet's corner radius (the scrim keeps the rounded top).
    property real radius: 0
    property Item toolbar: null
    property Item footer: null
    default property alias body: bodyHolder.data

    clip: true
    // The toolbar and the footer take the page's width.
    onToolbarChanged: {
        if (root.toolbar)
            root.toolbar.width = Qt.binding(() => root.width);
    }
    onFooterChanged: {
        if (root.footer)
            root.footer.width = Qt.binding(() => root.width);
    }

    Item {
        id: bodyHolder
        anchors.fill: parent
    }

    FloatingHeader {
        objectName: "floatingHeader"
        width: parent.width
        color: root.color
        radius: root.radius
        toolbar: root.toolbar ? [root.toolbar] : []
    }

    SheetOverhangLift {
        objectName: "footerArea"
        visible: root.footer !== null
        anchors.bottom: parent.bottom
        width: parent.width
        height: implicitHeight
        content: root.footer ? [root.footer] : []
    }
}
