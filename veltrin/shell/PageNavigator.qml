import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Navigation

// A home page's own navigator on the desktop layout; its first page is an
// empty holder the page is moved into.
Navigator {
    pageColor: Theme.page
    initialPage: Component {
        Item {}
    }
}
