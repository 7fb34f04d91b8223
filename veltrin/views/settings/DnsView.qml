import QtQuick
import Veltrin.Views.Settings

// The global DNS override: the settings patch's entries, which replace the
// DNS of every URL and file profile.
OverrideView {
    model: OverridePage {
        section: "dns"
    }
}
