import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Scaffold
import Veltrin.Bind

// The failures of a batch ("Error details"): one section per distinct
// message, in the order each first occurs, its rows the labels that failed
// with it (one line each; a label the line cuts shows whole on hover) and
// its footer the message as selectable plain text; a section gap before every group but the first, 16 free at each
// side, the sections' top padding above and the bottom inset plus 20 below.
CommonScaffold {
    id: sheet

    property var failures: []
    readonly property var groups: StandardDialogs.failureGroups(failures)

    title: L10n.tr("errorDetails")

    Flickable {
        id: list
        objectName: "failureList"
        anchors.fill: parent
        implicitHeight: contentHeight
        contentHeight: column.y + column.height + BuildContextExtension.bottomInset(list) + 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: 16
            y: BuildContextExtension.sectionsTopPadding(list)
            width: list.width - 32

            Repeater {
                model: sheet.groups
                delegate: Column {
                    id: group
                    objectName: "failureGroup"
                    required property var modelData
                    required property int index
                    width: parent ? parent.width : 0
                    topPadding: index > 0 ? 24 : 0

                    ListSection {
                        width: parent.width
                        Repeater {
                            model: group.modelData.labels
                            delegate: ListItem {
                                id: labelRow
                                required property string modelData
                                // Whether the row's one line cuts the label:
                                // then its full text shows on hover.
                                readonly property bool cut: fullWidth.implicitWidth > width - leftPadding - rightPadding
                                objectName: "failureLabel"
                                width: parent ? parent.width : 0
                                title: modelData
                                Accessible.name: modelData

                                Text {
                                    id: fullWidth
                                    visible: false
                                    text: labelRow.modelData
                                    textFormat: Text.PlainText
                                    AppText.style: AppText.Body
                                }
                                HoverHandler {
                                    id: hover
                                }
                                HoverTipText {
                                    objectName: "labelTip"
                                    anchor: labelRow
                                    shown: labelRow.cut && hover.hovered
                                    text: labelRow.modelData
                                }
                            }
                        }
                    }
                    TextEdit {
                        objectName: "failureMessage"
                        x: 16
                        width: parent.width - 32
                        topPadding: 8
                        text: group.modelData.message
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: Theme.onSurfaceVariant
                        selectionColor: Theme.withOpacity(Theme.primary, 0.35)
                        selectedTextColor: Theme.onSurface
                        AppText.style: AppText.Caption1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !visible
                    }
                }
            }
        }
    }
}
