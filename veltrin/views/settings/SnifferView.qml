import QtQuick
import Veltrin.Views.Settings

// The current profile's sniffer override.
OverrideView {
    model: OverridePage {
        section: "sniffer"
    }
}
