import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Controls

// The developer page: the developer mode switch (off removes the hub's
// developer row; this page stays) and four tools: a message of each
// level, a burst of 1,000 log lines, clearing all data (asked first; the
// application then ends) and removing files nothing uses any more.
CommonScaffold {
    id: page

    objectName: "developerPage"
    title: L10n.tr("developerMode")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    CellValue {
        id: developerMode
        cell: "appSetting"
        field: "developerMode"
    }
    Command {
        id: write
        name: "settings.write"
    }
    Command {
        id: messageTest
        name: "developer.messageTest"
    }
    Command {
        id: logsTest
        name: "developer.logsTest"
    }
    Command {
        id: clearData
        name: "developer.clearData"
    }
    Command {
        id: pruneCache
        name: "developer.pruneCache"
    }

    Flickable {
        id: scroller
        objectName: "developerList"
        anchors.fill: parent
        contentHeight: column.y + column.height + (BottomInsetScope.inset, BuildContextExtension.bottomInset(scroller)) + 16
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 16
            y: (scroller.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(scroller))
            width: scroller.width - 32

            ListSection {
                width: column.width
                ListItem {
                    objectName: "developerModeRow"
                    width: column.width
                    kind: ListItem.Toggle
                    title: L10n.tr("developerMode")
                    checked: developerMode.value === true
                    changed: function (value) { write.run(["appSetting", "developerMode", value]); }
                }
            }
            ListSection {
                width: column.width
                title: L10n.tr("options")
                ListItem {
                    objectName: "messageTestRow"
                    width: column.width
                    title: L10n.tr("messageTest")
                    tapped: function () { messageTest.run([]); }
                }
                ListItem {
                    objectName: "logsTestRow"
                    width: column.width
                    title: L10n.tr("logsTest")
                    tapped: function () { logsTest.run([]); }
                }
                ListItem {
                    objectName: "clearDataRow"
                    width: column.width
                    title: L10n.tr("clearData")
                    tapped: function () { clearData.run([]); }
                }
                ListItem {
                    objectName: "pruneCacheRow"
                    width: column.width
                    title: L10n.tr("pruneCache")
                    tapped: function () { pruneCache.run([]); }
                }
            }
        }
    }
}
