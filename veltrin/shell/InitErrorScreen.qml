import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Bind

// Shown instead of the interface when start-up failed: what happened, the
// error and its stack trace as selectable plain text, and "Clear data"
// (after a confirmation; the frame then exits), "Copy" (the details on the
// clipboard) and "Exit". While clearing or exiting, both are disabled;
// "Copy" never is.
Item {
    id: screen

    property string error
    property string stackTrace
    property bool busy: false
    // The frame's answers: clearing ends with `clearFinished(failure)`,
    // an empty failure meaning done.
    signal clearRequested
    signal exitRequested

    function copyDetails() {
        ShellClipboard.setText(ShellClipboard.initFailureDetails(error, stackTrace));
        showSnack(L10n.tr("copySuccess"));
    }
    function showSnack(text) {
        snack.text = text;
        snackTimer.restart();
    }
    function confirmClear() {
        const result = BaseNavigator.showFloatingDialog(screen, confirmDialog, {});
        result.finished.connect(value => {
            if (value === true) {
                screen.busy = true;
                screen.clearRequested();
            }
        });
    }
    // Called by the frame when clearing failed.
    function clearFailed(message) {
        busy = false;
        showSnack(L10n.tr("clearDataFailed", [message]));
    }

    Component {
        id: confirmDialog
        MessageDialog {
            title: L10n.tr("clearData")
            message: L10n.tr("clearDataAndExitTip")
            destructive: true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.page
    }

    Flickable {
        id: scroller
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bar.top
        contentHeight: column.height + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 16

            GlyphIcon {
                glyph: "warning"
                size: 40
                color: Theme.error
            }
            Text {
                width: parent.width
                text: L10n.tr("initFailed")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                AppText.style: AppText.Title2
                AppText.emphasized: true
            }
            Text {
                width: parent.width
                text: L10n.tr("initFailedTip")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Body
            }
            Repeater {
                model: [{
                        heading: L10n.tr("errorDetails"),
                        body: screen.error,
                        mono: false
                    }, {
                        heading: L10n.tr("stackTrace"),
                        body: screen.stackTrace,
                        mono: true
                    }]
                delegate: Column {
                    id: section
                    required property var modelData
                    width: parent ? parent.width : 0
                    spacing: 8
                    Text {
                        text: section.modelData.heading
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        AppText.style: AppText.Headline
                    }
                    Rectangle {
                        width: parent.width
                        height: body.implicitHeight + 24
                        radius: 12
                        color: Theme.surfaceColor(SurfaceScope.Card)
                        TextEdit {
                            id: body
                            x: 12
                            y: 12
                            width: parent.width - 24
                            text: section.modelData.body
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            color: Theme.onSurfaceVariant
                            AppText.style: AppText.Footnote
                            AppText.monospaced: section.modelData.mono
                        }
                    }
                }
            }
        }
    }

    Flow {
        id: bar
        objectName: "actionBar"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(implicitWidth, parent.width - 48)
        spacing: 12
        layoutDirection: Qt.RightToLeft

        ElasticButton {
            objectName: "exitButton"
            kind: ElasticButton.Kind.Filled
            text: L10n.tr("exit")
            enabled: !screen.busy
            onClicked: {
                screen.busy = true;
                screen.exitRequested();
            }
        }
        ElasticButton {
            objectName: "copyButton"
            kind: ElasticButton.Kind.Outlined
            text: L10n.tr("copy")
            onClicked: screen.copyDetails()
        }
        ElasticButton {
            objectName: "clearButton"
            tint: Theme.error
            text: L10n.tr("clearData")
            enabled: !screen.busy
            onClicked: screen.confirmClear()
        }
    }

    Rectangle {
        id: snackBar
        objectName: "snackBar"
        visible: snackTimer.running
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: bar.top
        anchors.bottomMargin: 12
        width: Math.min(snack.implicitWidth + 32, parent.width - 32)
        height: snack.implicitHeight + 24
        radius: 8
        color: Theme.onSurface

        Text {
            id: snack
            anchors.centerIn: parent
            width: parent.width - 32
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.surface
            AppText.style: AppText.Subheadline
        }
    }
    Timer {
        id: snackTimer
        interval: 4000
    }
}
