import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
import Veltrin.Forms
import Veltrin.Views.Proxies

// The proxies page's view settings in a sheet: the managed-settings hint
// over the form's rows; every pick is written at once.
CommonScaffold {
    id: sheet

    readonly property FormModel form: settings.form

    objectName: "proxiesSetting"
    title: L10n.tr("settings")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    ProxiesSettingForm {
        id: settings
    }

    Item {
        anchors.fill: parent

        ManagedSettingsHint {
            id: hint
            y: BuildContextExtension.contentTopPadding(hint)
            width: parent.width
            keys: settings.managedKeys
        }

        FormList {
            id: list
            objectName: "formList"
            anchors.fill: parent
            anchors.topMargin: hint.y + hint.height
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            form: settings.form
            bottomMargin: BuildContextExtension.bottomInset(list) + 20
        }
    }
}
