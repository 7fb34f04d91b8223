import QtQuick
import Quillet.CodeArea

// The editor component: the find panel slot above the text, the render item
// with its horizontal scrollbar, the slot for the vertical scrollbar of the
// page scaffold, and the suggestion layer over the text area. The owner
// gives the controllers to `field` from C++ and fills the slots.
FocusScope {
    id: root

    // The render item (controller, theme, language, text style, read-only,
    // wrapping).
    readonly property alias field: field
    // Shown above the text while `findActive` is true.
    property Component findPanel: null
    property bool findActive: false
    // The vertical scrollbar the owner gives the text area: loaded over the
    // field (as large as it), with `scrollbarTarget` (the field: a scroll
    // view's contentY, contentHeight and originY) and `scrollbarLineNumber`
    // (the 1-based line at the top of the view); `scrollbarHint` is the
    // pill's text for the line there ("12 / 340"). The page gives the page
    // scaffold's FloatingScrollbar with its thumb always visible.
    property Component scrollbarSlot: null
    readonly property Item scrollbarTarget: field
    readonly property int scrollbarLineNumber: field.topLineNumber
    readonly property string scrollbarHint: scrollbarLineNumber + " / " + field.lineCount
    // The completion popup, placed at `field.caretRectangle` while the
    // caret is in view.
    property Component suggestionPopup: null
    property string accessibleName

    // A secondary press: where (in screen coordinates), what is selected
    // and the commands a menu offers (field.copy/cut/paste/selectAll).
    signal contextMenuRequested(point globalPosition, bool hasSelection, rect selectionRect, bool isAllSelected,
                                bool readOnly)
    // Ctrl+F and Ctrl+H; Escape while the panel is open.
    signal findRequested(bool replace)
    signal findHideRequested
    // A copy or cut could not reach the clipboard.
    signal clipboardWriteFailed

    Accessible.role: Accessible.EditableText
    Accessible.name: root.accessibleName

    Column {
        anchors.fill: parent

        Loader {
            id: findLoader
            width: parent.width
            active: root.findActive && root.findPanel !== null
            sourceComponent: root.findPanel
        }

        Item {
            id: stack
            width: parent.width
            height: parent.height - findLoader.height
            clip: true

            CodeField {
                id: field
                anchors.fill: parent
                anchors.bottomMargin: hbar.visible ? hbar.height : 0
                focus: true
                findActive: root.findActive
                Accessible.role: Accessible.EditableText
                Accessible.name: root.accessibleName
                onContextMenuRequested: position => {
                    const global = field.mapToGlobal(position);
                    root.contextMenuRequested(global, field.hasSelection, field.visibleSelectionRect(),
                                              field.isAllSelected, field.readOnly);
                }
                onFindRequested: replace => root.findRequested(replace)
                onFindHideRequested: root.findHideRequested()
                onClipboardWriteFailed: root.clipboardWriteFailed()

                HoverHandler {
                    id: hover
                }
            }

            // The horizontal scrollbar: always shown while hovered, else
            // while scrolling and 600 ms after, fading over 300 ms.
            Rectangle {
                id: hbar
                readonly property real span: Math.max(1, field.contentWidth)
                readonly property bool needed: field.contentWidth > field.width + 0.5
                property bool recent: false
                visible: needed
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 8
                color: "transparent"
                opacity: hover.hovered || recent || drag.active ? 1 : 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: 300
                    }
                }
                Accessible.role: Accessible.ScrollBar
                Accessible.name: root.accessibleName
                // Hidden while the lines fit: a screen reader skips it then.
                Accessible.ignored: !visible

                Rectangle {
                    id: thumb
                    radius: 3
                    height: 6
                    y: 1
                    color: "#80808080"
                    width: Math.max(18, hbar.width * field.width / hbar.span)
                    x: (hbar.width - width) * (field.contentX / Math.max(1, field.contentWidth - field.width))
                }
                DragHandler {
                    id: drag
                    target: null
                    xAxis.enabled: true
                    yAxis.enabled: false
                    property real startX: 0
                    onActiveChanged: if (active)
                        startX = field.contentX
                    onTranslationChanged: {
                        const track = Math.max(1, hbar.width - thumb.width);
                        field.contentX = startX + translation.x * (field.contentWidth - field.width) / track;
                    }
                }
                Connections {
                    target: field
                    function onContentXChanged() {
                        hbar.recent = true;
                        fade.restart();
                    }
                }
                Timer {
                    id: fade
                    interval: 600
                    onTriggered: hbar.recent = false
                }
            }

            // The vertical scrollbar slot, over the field.
            Loader {
                id: vbar
                anchors.fill: field
                active: root.scrollbarSlot !== null
                sourceComponent: root.scrollbarSlot
            }

            // The suggestion layer.
            Item {
                anchors.fill: parent
                visible: field.caretRectangle.width > 0 || field.caretRectangle.height > 0

                Loader {
                    active: root.suggestionPopup !== null && parent.visible
                    sourceComponent: root.suggestionPopup
                    x: field.caretRectangle.x
                    y: field.caretRectangle.y + field.caretRectangle.height
                }
            }
        }
    }

    // Scrolling with the wheel or touchpad, both axes.
    WheelHandler {
        target: null
        onWheel: event => {
            field.contentY -= event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 3
                                                         * 17;
            field.contentX -= event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x / 120 * 3
                                                         * 17;
        }
    }
}
