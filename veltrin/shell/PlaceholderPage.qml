import QtQuick
import Veltrin.Scaffold

// A destination whose screen is not built yet: the page frame titled by
// its label, with nothing in it.
CommonScaffold {
    id: page

    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
}
