import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Bind

// The disclaimer: an introduction and three numbered terms. In reading
// mode an ordinary page; in consent mode the same text above a bar of
// "Exit" (closes the page with false) and "I agree" (true). The narrow view
// puts the buttons side by side at full width under a title bar; the wider
// views, a bare page with the title in the text and the buttons at the end.
Item {
    id: view

    property bool consentMode: false
    readonly property bool compact: ViewScope.isMobile
    readonly property real side: compact || !consentMode ? 16 : 24
    readonly property var terms: [{
            title: L10n.tr("disclaimerSoftwareTitle"),
            content: L10n.tr("disclaimerSoftwareContent")
        }, {
            title: L10n.tr("disclaimerResponsibilityTitle"),
            content: L10n.tr("disclaimerResponsibilityContent")
        }, {
            title: L10n.tr("disclaimerLicenseTitle"),
            content: L10n.tr("disclaimerLicenseContent")
        }]
    readonly property bool titleBar: !consentMode || compact

    function answer(value) {
        BaseNavigator.pop(view, value);
    }

    Accessible.role: Accessible.Pane
    Accessible.name: L10n.tr("disclaimer")
    Accessible.ignored: !visible

    Rectangle {
        anchors.fill: parent
        color: Theme.page
    }

    Text {
        id: barTitle
        visible: view.titleBar
        x: 16
        y: 12
        height: visible ? implicitHeight : 0
        text: L10n.tr("disclaimer")
        textFormat: Text.PlainText
        color: Theme.onSurface
        AppText.style: AppText.PageTitle
        AppText.emphasized: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
        Accessible.ignored: !visible
    }

    Flickable {
        id: scroller
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: barTitle.visible ? barTitle.bottom : parent.top
        anchors.bottom: view.consentMode ? consentBar.top : parent.bottom
        contentHeight: column.height + column.y + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(720, scroller.width - 2 * view.side)
            x: (scroller.width - width) / 2
            y: view.titleBar ? 16 : 48

            Text {
                visible: !view.titleBar
                width: parent.width
                bottomPadding: 20
                text: L10n.tr("disclaimer")
                textFormat: Text.PlainText
                color: Theme.onSurface
                AppText.style: AppText.Title2
                AppText.emphasized: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Accessible.ignored: !visible
            }
            Rectangle {
                objectName: "disclaimerIntro"
                width: parent.width
                height: intro.implicitHeight + 40
                radius: 24
                color: Theme.surfaceColor(SurfaceScope.Card)
                GlyphIcon {
                    id: gavel
                    x: 20
                    y: 20
                    glyph: "gavel"
                    size: 28
                    color: Theme.primary
                }
                Text {
                    id: intro
                    objectName: "disclaimerIntroText"
                    x: gavel.x + 28 + 16
                    y: 20
                    width: parent.width - x - 20
                    text: L10n.tr("disclaimerDesc")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    lineHeight: 1.6
                    AppText.style: AppText.Subheadline
                    // The consent's text is read, not only drawn.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                }
            }
            Repeater {
                model: view.terms
                delegate: Column {
                    id: term
                    required property var modelData
                    required property int index
                    width: parent ? parent.width : 0
                    topPadding: 28
                    spacing: 12
                    Row {
                        spacing: 12
                        Rectangle {
                            width: 28
                            height: 28
                            radius: 14
                            color: Theme.surfaceColor(SurfaceScope.Card)
                            Text {
                                anchors.centerIn: parent
                                text: String(term.index + 1)
                                textFormat: Text.PlainText
                                color: Theme.onSurfaceVariant
                                AppText.style: AppText.Caption1
                                AppText.emphasized: true
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: term.width - 40
                            text: term.modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                            AppText.style: AppText.Headline
                            Accessible.role: Accessible.Heading
                            Accessible.name: String(term.index + 1) + " " + text
                            Accessible.ignored: !visible
                        }
                    }
                    Column {
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: term.modelData.content.split("\n\n")
                            delegate: Text {
                                required property string modelData
                                width: parent ? parent.width : 0
                                text: modelData
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.onSurfaceVariant
                                lineHeight: 1.6
                                AppText.style: AppText.Subheadline
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                Accessible.ignored: !visible
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: consentBar
        objectName: "consentBar"
        visible: view.consentMode
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? 40 + 24 : 0
        color: Theme.page

        Item {
            width: Math.min(720 + 2 * view.side, parent.width)
            height: 40
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12

            Row {
                id: buttons
                readonly property real half: (parent.width - 2 * view.side - 12) / 2
                x: view.compact ? view.side : parent.width - view.side - width
                spacing: 12
                ElasticButton {
                    objectName: "exitButton"
                    kind: ElasticButton.Kind.Outlined
                    width: view.compact ? buttons.half : implicitWidth
                    text: L10n.tr("exit")
                    onClicked: view.answer(false)
                }
                ElasticButton {
                    objectName: "agreeButton"
                    kind: ElasticButton.Kind.Filled
                    width: view.compact ? buttons.half : implicitWidth
                    text: L10n.tr("agree")
                    onClicked: view.answer(true)
                }
            }
        }
    }
}
