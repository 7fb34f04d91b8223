import QtQuick
import Veltrin.Ui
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

    objectName: "portsForm"
    title: L10n.tr("port")
    form: ports.form
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    onSaveRequested: if (ports.save())
        page.closeSheet()

    PortsFormPage {
        id: ports
    }

    list.footer: Column {
        width: page.list.width
        ListSectionGap {}
        ListSection {
        width: parent.width
        ListItem {
            objectName: "resetPorts"
            kind: ListItem.Tap
            title: L10n.tr("reset")
            tapped: function () {
                const answer = BaseNavigator.showFloatingDialog(page, resetQuestion, {});
                answer.finished.connect(() => { if (answer.value === true) { ports.reset(); page.closeSheet(); } });
            }
        }
        }
    }

    Component {
        id: resetQuestion
        MessageDialog {
            message: L10n.tr("resetTip")
            confirmText: L10n.tr("reset")
            destructive: true
        }
    }
}
