import QtQuick
import Veltrin.Shell
import QtQuick.Window
import Veltrin.Ui
import Veltrin.Navigation

// The frame that replaces the interface when start-up failed: its own
// navigator (for the confirmation) around the init-failure screen.
Window {
    id: window

    property string error
    property string stackTrace
    // The navigator's first page, kept while dialogs stand above it.
    property InitErrorScreen screen: null
    signal clearRequested
    signal exitRequested

    function clearFailed(message) {
        if (screen)
            screen.clearFailed(message);
    }

    width: 680
    height: 580
    title: "Orbelith"
    color: Theme.page

    Navigator {
        id: navigator
        anchors.fill: parent
        root: true
        pageColor: Theme.page
        initialPage: Component {
            InitErrorScreen {
                objectName: "initErrorScreen"
            }
        }
    }
    Connections {
        target: navigator
        function onRoutesChanged() {
            if (!window.screen && navigator.current)
                window.screen = navigator.current.content as InitErrorScreen;
        }
    }
    Component.onCompleted: if (!screen && navigator.current) screen = navigator.current.content as InitErrorScreen
    Binding {
        target: window.screen
        property: "error"
        value: window.error
        when: window.screen !== null
    }
    Binding {
        target: window.screen
        property: "stackTrace"
        value: window.stackTrace
        when: window.screen !== null
    }
    Connections {
        target: window.screen
        function onClearRequested() {
            window.clearRequested();
        }
        function onExitRequested() {
            window.exitRequested();
        }
    }
}
