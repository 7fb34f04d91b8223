import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Views.Proxies

// The picker of one hop: the outbounds that can serve there, the groups
// and then the proxies, the current one marked; a choice closes the sheet
// with its name. From ten entries on the bar offers a search over names
// and types.
CommonScaffold {
    // (Delegates and inline components read the ids around them.)
    // qmllint disable unqualified
    id: picker

    property string current
    // One map per section: title, entries (name, detail).
    property var sections: []
    property string query: ""
    readonly property int entryCount: {
        let count = 0;
        for (const section of sections)
            count += section.entries.length;
        return count;
    }

    objectName: "proxyChainHopPicker"
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    searchHandler: entryCount > 9 ? function (text) {
        picker.query = text.toLowerCase();
    } : null

    function matches(entry) {
        return query.length === 0 || entry.name.toLowerCase().includes(query) || entry.detail.toLowerCase().includes(query);
    }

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
                    readonly property var shownEntries: modelData.entries.filter(entry => picker.matches(entry))
                    visible: shownEntries.length > 0
                    width: body.width
                    title: modelData.title

                    Repeater {
                        model: group.shownEntries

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
