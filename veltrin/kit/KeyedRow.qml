import QtQuick

// A row of a KeyedAnimatedList: its content grows in from the top edge
// while it enters and shrinks away while it leaves, fading with it.
Item {
    id: row

    required property int entryPhase
    default property alias content: body.data

    readonly property real extent: {
        const view = ListView.view;
        if (!view || entryPhase === 0)
            return 1;
        return entryPhase === 1 ? view.enterValue : view.leaveValue;
    }

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: body.childrenRect.height
    height: implicitHeight * extent
    opacity: extent
    clip: extent < 1

    Item {
        id: body
        width: row.width
        height: childrenRect.height
    }
}
