import QtQuick
import Veltrin.Views.Settings

// The current profile's TUN override.
OverrideView {
    model: OverridePage {
        section: "tun"
    }
}
