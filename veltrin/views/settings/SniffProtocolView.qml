import QtQuick
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Forms
import Veltrin.Views.Settings

// A sniffed protocol's page: the ports it sniffs (single ports or ranges)
// and whether it connects to the sniffed domain (or keeps the default).
CommonScaffold {
    id: view

    required property FormModel form

    objectName: "sniffProtocolPage"
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    readonly property Component listPage: Component {
        ListEditView {}
    }

    FormList {
        id: list
        objectName: "sniffProtocolList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        form: view.form
        topMargin: (view.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
        bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 20
        onRequested: key => {
            const result = BaseNavigator.push(view, view.listPage, {
                title: L10n.tr("ports"), values: view.form.fieldOf(key).value ?? [], maxLength: 11,
                validator: Validators.PortRange
            });
            result.finished.connect(() => { if (Array.isArray(result.value)) view.form.writeKey(key, result.value); });
        }
    }
}
