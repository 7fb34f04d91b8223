import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Views.Proxies

// The picker of one hop: the outbounds that can serve there, the groups
// and then the proxies, the current one marked; a choice closes the sheet
// with its name. From ten entries on the bar offers a search over names
// and types (the kit's selection rules).
CommonScaffold {
    // (Delegates and inline components read the ids around them.)
    // qmllint disable unqualified
    id: picker

    property string current
    // The editor whose slot `slot` this picker fills.
    required property ProxyChainEditor editor
    required property int slot
    property string query: ""
    // One map per section matching the query: title, entries (name, detail).
    readonly property var sections: editor.slotChoices(slot, query)

    objectName: "proxyChainHopPicker"
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    searchHandler: editor.slotOffersSearch(slot, "") ? function (text) {
        picker.query = text;
    } : null

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: body.height + BuildContextExtension.bottomInset(scroller) + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 16
            y: BuildContextExtension.contentTopPadding(body)
            width: scroller.width - 32
            spacing: 8

            Repeater {
                model: picker.sections

                ListSection {
                    id: group
                    required property var modelData
                    width: body.width
                    title: modelData.title

                    Repeater {
                        model: group.modelData.entries

                        ListItem {
                            id: choice
                            required property var modelData
                            readonly property bool isCurrent: modelData.name === picker.current
                            objectName: "hopChoice"
                            width: group.width
                            title: modelData.name
                            subtitle: modelData.detail
                            trailing: isCurrent ? currentMark : null
                            tapped: () => BaseNavigator.pop(picker, choice.modelData.name)
                            Accessible.checked: isCurrent
                        }
                    }
                }
            }
        }
    }

    Component {
        id: currentMark
        GlyphIcon {
            glyph: "check"
            size: 20
            color: Theme.primary
        }
    }
    // qmllint enable unqualified
}
