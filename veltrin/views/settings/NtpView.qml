import QtQuick
import Veltrin.Views.Settings

// The current profile's ntp override.
OverrideView {
    objectName: "ntpPage"
    model: OverridePage {
        section: "ntp"
    }
}
