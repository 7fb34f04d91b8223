import QtQuick
import Veltrin.Shell
import Veltrin.Sheets

// Opens the failure details sheet for `failures` ([{label, message}]) on
// the navigator of a context: a snap sheet on the phone layout, a side
// sheet on the desktop. The opener lives with the sheet's route.
QtObject {
    id: opener

    property var failures: []

    readonly property Component body: Component {
        // A copy, not a binding: the sheet outlives nothing of the opener.
        FailureDetailsSheet {
            Component.onCompleted: failures = opener.failures // qmllint disable unqualified
        }
    }

    function open(context) {
        return Sheets.showSheet(context, opener.body, {});
    }
}
