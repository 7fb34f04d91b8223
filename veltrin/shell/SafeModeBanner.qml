import QtQuick
import Veltrin.Shell
import Veltrin.Dock

// The corner banner across the window's top end corner while the
// application runs in safe mode ("SAFE MODE", never translated).
Item {
    id: banner

    property bool rightToLeft: SidebarLayout.rightToLeft

    width: 96
    height: 96
    clip: true
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text
    Accessible.ignored: !visible

    Rectangle {
        width: 136
        height: 20
        x: banner.rightToLeft ? -width / 2 + 28 : banner.width - width / 2 - 28
        y: 28 - height / 2
        rotation: banner.rightToLeft ? -45 : 45
        color: "#A0B71C1C"

        Text {
            id: label
            anchors.centerIn: parent
            text: "SAFE MODE"
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: 10.2 * 0.75
            font.weight: 900
            lineHeight: 1.0
            style: Text.Raised
            styleColor: "#7F000000"
        }
    }
}
