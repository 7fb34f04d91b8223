import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Sheets
import Veltrin.Forms
import Veltrin.Views.Proxies

// The chain editor: the path the traffic takes over the form (the name,
// one row per hop, the row that adds or removes the middle hop); a hop row
// opens the picker of that slot. Save stores the chain and closes, or shows
// why it cannot and stays.
FormPage {
    id: editorPage

    property ProxyChainEditor editor: null
    // The slot the open picker fills.
    property int picking: -1

    objectName: "proxyChainEditor"
    title: editor ? editor.title : ""
    form: editor ? editor.form : null
    errorText: editor ? editor.errorText : ""
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    // (The header and the picker read the page by id.)
    // qmllint disable unqualified
    list.header: Component {
        ProxyChainPath {
            width: editorPage.list.width
            hops: editorPage.editor ? editorPage.editor.path : []
        }
    }
    // qmllint enable unqualified
    onSaveRequested: {
        if (editorPage.editor)
            editorPage.editor.save();
    }
    onRequested: key => {
        if (!editorPage.editor)
            return;
        const index = editorPage.editor.slotOf(key);
        if (index < 0) {
            editorPage.editor.act(key);
            return;
        }
        editorPage.picking = index;
        const result = Sheets.showSheet(editorPage, picker, {});
        result.finished.connect(() => {
            if (editorPage.editor && typeof result.value === "string")
                editorPage.editor.pick(index, result.value);
        });
    }

    // (The component reads the page by id.)
    // qmllint disable unqualified
    Component {
        id: picker
        ProxyChainHopPicker {
            title: editorPage.editor.slotTitle(editorPage.picking)
            current: editorPage.editor.slotName(editorPage.picking)
            editor: editorPage.editor
            slot: editorPage.picking
        }
    }
    // qmllint enable unqualified

    Connections {
        target: editorPage.editor
        function onSaved() {
            BaseNavigator.pop(editorPage);
        }
    }
}
