import QtQuick
import Veltrin.Views.Settings

// The current profile's ntp override.
OverrideView {
    model: OverridePage {
        section: "ntp"
    }
}
