import QtQuick
import QtQuick.Window
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
import Veltrin.Shell

// The main window, in the user's theme colours; a theme change cross-fades
// the whole frame (managers' views, header, home shell), and every vertical
// scroll view in it has the application's scrollbar. The one
// RemoteFocusAdapter wraps it all: focus highlights know whether the
// keyboard moved focus, and remote-control handling is off.
Window {
    id: root
    width: 1100
    height: 720
    minimumWidth: 360
    minimumHeight: 480
    // Shown by start-up once attached (or kept hidden on a silent launch).
    visible: false
    title: "Orbelith"
    color: Theme.page

    RemoteFocusAdapter {
        anchors.fill: parent
        remote: false

        ThemeCrossFade {
            anchors.fill: parent

            // Every vertical scroll view of the window gets the
            // application's scrollbar.
            BaseScrollBehavior {
                objectName: "rootScrollBehavior"
                anchors.fill: parent
                color: Theme.onSurface
                dark: Theme.dark

                AppFrame {
                    objectName: "appFrame"
                    anchors.fill: parent
                }
            }
        }
    }
}
