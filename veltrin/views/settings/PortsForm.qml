import QtQuick
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Sheets
import Veltrin.Forms
import Veltrin.Views.Settings

// The five local ports in a form sheet: checked on every keystroke (the
// banner names the first problem), saved together, and a reset to the
// default ports after a question.
FormPage {
    id: page

    readonly property PortsFormPage ports: PortsFormPage {}
    readonly property Component resetQuestion: Component {
        MessageDialog {
            message: L10n.tr("resetTip")
            confirmText: L10n.tr("reset")
            destructive: true
        }
    }

    function askReset() {
        const answer = BaseNavigator.showFloatingDialog(page, page.resetQuestion, {});
        answer.finished.connect(() => { if (answer.value === true) { page.ports.reset(); page.closeSheet(); } });
    }

    objectName: "portsForm"
    title: L10n.tr("port")
    form: page.ports.form
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    onSaveRequested: if (page.ports.save())
        page.closeSheet()

    // A gap, then the reset row.
    // qmllint disable unqualified
    list.footer: Column {
        width: page.list.width
        ListSectionGap {}
        ListSection {
            width: parent.width
            ListItem {
                objectName: "resetPorts"
                kind: ListItem.Tap
                title: L10n.tr("reset")
                tapped: function () { page.askReset(); }
            }
        }
    }
    // qmllint enable unqualified
}
