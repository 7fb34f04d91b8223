import QtQuick
import QtQuick.Controls.Basic
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Forms

// A small info button beside a row: the info glyph in the error colour;
// a press (a click, Enter or Space, a screen reader's press) shows the
// message in the alert dialog.
Item {
    id: button

    required property string message

    function show() {
        BaseNavigator.showFloatingDialog(button, alert, { message: button.message });
    }

    objectName: "infoMessageButton"
    implicitWidth: 32
    implicitHeight: 32
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: L10n.tr("tip")
    Accessible.description: button.message
    Accessible.ignored: !visible
    Accessible.onPressAction: button.show()
    Keys.onReturnPressed: button.show()
    Keys.onEnterPressed: button.show()
    Keys.onSpacePressed: button.show()

    Component {
        id: alert
        AlertMessage {}
    }

    GlyphIcon {
        anchors.centerIn: parent
        glyph: "info"
        size: 20
        color: Theme.error
    }
    TapHandler {
        onTapped: button.show()
    }
    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: L10n.tr("tip")
    ToolTip.delay: 500
}
