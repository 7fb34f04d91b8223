pragma Singleton
import QtQuick
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Forms

// The alert an editor shows instead of saving while issues stop it.
QtObject {
    readonly property Component alert: Component {
        AlertMessage {}
    }

    // "Can't save" with the message and one Confirm; the answer (a route
    // result) finishes when the alert closes.
    function showSaveBlocked(context, message) {
        return BaseNavigator.showFloatingDialog(context, alert, { title: L10n.tr("cannotSave"), message: message });
    }
}
