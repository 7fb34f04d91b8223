import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Navigation

// A home page's own navigator on the desktop layout; its first page is an
// empty holder the page is moved into. The page stays in that holder
// whatever stands above it (a sub-page, a sheet, a popup).
Navigator {
    id: navigator

    // The first page's item, once made.
    property Item holder: null

    pageColor: Theme.page
    initialPage: Component {
        Item {
            id: firstPage
            Component.onCompleted: navigator.holder = firstPage // qmllint disable unqualified
        }
    }
}
