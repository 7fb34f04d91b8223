import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Forms

// The circular add or remove button at a form row's start: a plus or a
// minus in a circle, 24 pixels, swelling under the press ("Add" / "Remove").
Item {
    id: button

    property bool add: true

    signal pressedAction

    implicitWidth: 24
    implicitHeight: 24
    Accessible.role: Accessible.Button
    Accessible.name: add ? L10n.tr("add") : L10n.tr("remove")
    Accessible.onPressAction: button.pressedAction()
    Accessible.ignored: !visible

    ElasticPress {
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 1.6
            border.color: button.add ? Theme.primary : Theme.error

            GlyphIcon {
                anchors.centerIn: parent
                visible: button.add
                glyph: "add"
                size: 16
                color: Theme.primary
            }
            Rectangle {
                anchors.centerIn: parent
                visible: !button.add
                width: 12
                height: 1.8
                radius: 1
                color: Theme.error
            }
        }
        // As the kit's buttons take a click under their press (a handler
        // there never saw one, and the row below took it).
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.pressedAction()
        }
    }
}
