import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Controls
import Veltrin.Views.About

// The about page: who the application is (name, version, the running
// core's version, the description), the update check by hand, links to the
// project's places and the people behind it. The icon hides three
// gestures: five quick taps switch developer mode on, ten show a small
// surprise, and in simple mode a long press opens the full settings until
// the application ends.
CommonScaffold {
    id: page

    // The project's places: title, glyph, address.
    readonly property var links: [{
            "title": L10n.tr("project"),
            "glyph": "codeBrackets",
            "url": "https://github.com/orbelith/orbelith"
        }, {
            "title": L10n.tr("originalRepository"),
            "glyph": "chainLink",
            "url": "https://github.com/orbelith/origin"
        }, {
            "title": L10n.tr("core"),
            "glyph": "chip",
            "url": "https://github.com/MetaCubeX/mihomo"
        }, {
            "title": "Telegram",
            "glyph": "paperPlane",
            "url": "https://t.me/orbelith"
        }]
    // The people behind the project: name and page.
    readonly property var people: [{
            "name": "Orbelith",
            "url": "https://github.com/orbelith"
        }]
    readonly property bool checking: checkLoading.value === true

    objectName: "aboutPage"
    title: L10n.tr("about")
    isLoading: checking
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    CellValue {
        id: checkLoading
        cell: "loading"
        argument: "checkUpdate"
    }
    CellValue {
        id: simpleMode
        cell: "simpleMode"
    }
    CellValue {
        id: coreVersion
        cell: "coreVersion"
    }
    Command {
        id: version
        name: "about.displayVersion"
        Component.onCompleted: run([])
    }
    Command {
        id: checkUpdate
        name: "about.checkUpdate"
    }
    Command {
        id: developerMode
        name: "about.enableDeveloperMode"
    }
    Command {
        id: unlock
        name: "about.unlockFullSettings"
    }
    Command {
        id: surprise
        name: "about.surprise"
    }
    Command {
        id: openUrl
        name: "dialogs.openUrl"
    }
    TapCounter {
        id: taps
        onFifthTap: developerMode.run([])
        onTenthTap: surprise.run([])
    }

    Flickable {
        id: scroller
        objectName: "aboutList"
        anchors.fill: parent
        contentHeight: column.y + column.height + (BottomInsetScope.inset, BuildContextExtension.bottomInset(scroller)) + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 16
            y: (scroller.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(scroller))
            width: scroller.width - 32
            spacing: 8

            // The hero: icon, name, pills, description, update button.
            Column {
                id: hero
                x: 24
                width: column.width - 48
                topPadding: 16
                spacing: 0

                Rectangle {
                    id: iconTile
                    objectName: "aboutIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 68 + 28
                    height: 68 + 28
                    radius: 28
                    color: Theme.surfaceColor(SurfaceScope.raisedLevel)
                    Accessible.role: Accessible.Button
                    Accessible.name: "Orbelith"
                    Accessible.onPressAction: taps.tap()

                    Image {
                        anchors.centerIn: parent
                        width: 68
                        height: 68
                        sourceSize.width: 136
                        sourceSize.height: 136
                        source: "qrc:/orbelith/about/orbelith.svg"
                        Accessible.ignored: true
                    }
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: taps.tap()
                        onLongPressed: {
                            if (simpleMode.value === true)
                                unlock.run([]);
                        }
                    }
                }
                Item {
                    width: 1
                    height: 20
                }
                Text {
                    width: hero.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Orbelith"
                    AppText.style: AppText.Title2
                    AppText.emphasized: true
                    color: Theme.onSurface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    width: 1
                    height: 10
                }
                Flow {
                    id: pills
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(hero.width, versionPill.implicitWidth + (corePill.visible ? pills.spacing + corePill.implicitWidth : 0))
                    spacing: 8

                    TonalChip {
                        id: versionPill
                        objectName: "versionPill"
                        label: "v" + (typeof version.result === "string" ? version.result : "")
                        backgroundColor: Theme.primary
                        foregroundColor: Theme.onPrimary
                    }
                    TonalChip {
                        id: corePill
                        objectName: "corePill"
                        visible: typeof coreVersion.value === "string"
                        label: "core: " + coreVersion.value
                        backgroundColor: Theme.primaryContainer
                        foregroundColor: Theme.onPrimaryContainer
                    }
                }
                Item {
                    width: 1
                    height: 16
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(hero.width, 420)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.tr("desc")
                    AppText.style: AppText.Subheadline
                    AppText.lineHeight: 1.5
                    color: Theme.onSurfaceVariant
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    width: 1
                    height: 20
                }
                TonalButton {
                    objectName: "checkUpdateButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: TonalButtonTheme.Bar
                    glyph: "refresh"
                    label: L10n.tr("checkUpdate")
                    activated: page.checking ? null : function () {
                        if (!page.checking)
                            checkUpdate.run([]);
                    }
                }
            }

            ListSection {
                objectName: "aboutLinks"
                width: column.width
                title: L10n.tr("more")

                Repeater {
                    model: page.links
                    delegate: AboutLinkRow {
                        id: link
                        required property var modelData
                        title: modelData.title
                        glyph: modelData.glyph
                        url: modelData.url
                        // qmllint disable unqualified
                        onOpened: openUrl.run([link.url])
                        // qmllint enable unqualified
                    }
                }
            }

            ListHeader {
                width: column.width
                title: L10n.tr("forkAuthor")
            }
            Flow {
                objectName: "aboutPeople"
                width: column.width
                spacing: 16

                Repeater {
                    model: page.people
                    delegate: AboutAvatar {
                        id: avatar
                        required property var modelData
                        name: modelData.name
                        url: modelData.url
                        // qmllint disable unqualified
                        onOpened: openUrl.run([avatar.url])
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }
}
