import QtQuick
import Veltrin.Views.Settings

// The current profile's sniffer override.
OverrideView {
    objectName: "snifferPage"
    model: OverridePage {
        section: "sniffer"
    }
}
