import QtQuick
import QtQuick.Window
import Veltrin.Ui

// The main window, in the user's theme colours; a theme change cross-fades.
// Its screens arrive with the views.
Window {
    id: root
    width: 1100
    height: 720
    minimumWidth: 640
    minimumHeight: 480
    // Shown by start-up once attached (or kept hidden on a silent launch).
    visible: false
    title: "Orbelith"
    color: Theme.page

    ThemeCrossFade {
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            color: Theme.page
        }

        Text {
            anchors.centerIn: parent
            text: root.title
            textFormat: Text.PlainText
            color: Theme.onSurface
            AppText.style: AppText.Body
        }
    }
}
