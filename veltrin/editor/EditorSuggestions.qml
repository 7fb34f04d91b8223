import QtQuick
import Veltrin.Editor

// The completion popup in the editor component's suggestion slot: the
// slot stands at the caret's lower left; the popup goes where the caret
// popup layout puts it in the text area (below the caret, or above it when
// there is more room), within the editor's top padding.
Item {
    id: slot

    readonly property EditorState editor: EditorScope.state
    readonly property Item area: parent ? parent.parent : null
    readonly property size overlay: area ? Qt.size(area.width, area.height) : Qt.size(0, 0)
    readonly property size limit: CaretPopupPlacement.maxSize(overlay, editor ? editor.topPadding : 0)
    readonly property point at: CaretPopupPlacement.position(caretRect, overlay, Qt.size(list.width, list.height),
                                                             editor ? editor.topPadding : 0)
    readonly property rect caretRect: editor && editor.field ? editor.field.caretRectangle : Qt.rect(0, 0, 0, 0)

    EditorCompletionPopup {
        id: list
        objectName: "completionPopup"
        visible: count > 0
        x: slot.at.x - slot.caretRect.x
        y: slot.at.y - slot.caretRect.y - slot.caretRect.height
        suggestions: slot.editor ? slot.editor.suggestions : []
        selectedIndex: slot.editor ? slot.editor.selectedSuggestion : -1
        fontSize: slot.editor ? slot.editor.fontSize : 14
        maxWidth: slot.limit.width
        maxHeight: slot.limit.height
        onAccepted: index => slot.editor.acceptSuggestion(index)
    }
}
