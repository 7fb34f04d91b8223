import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Views.Rules

// "Quick actions": ready-made groups of rules, one row each with its rule
// lines; a tap chooses or drops one. Confirm (shown once one is chosen)
// closes the sheet with the chosen groups' rules in the sheet's order (a
// list of rules C++ reads with rulesFromVariant); leaving answers nothing.
CommonScaffold {
    id: page

    readonly property RulePresetChoice choice: RulePresetChoice {}

    objectName: "rulePresetSheet"
    title: L10n.tr("quickActions")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    confirmation: page.choice.chosen.length > 0 ? {
        "glyph": "check",
        "tooltip": L10n.tr("confirm"),
        "isLoading": false,
        "onPressed": function () {
            BaseNavigator.pop(page, page.choice.rules());
        }
    } : null

    Flickable {
        id: flick
        objectName: "presetList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(flick))
        bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(flick)) + 20
        contentHeight: presets.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ListSection {
            id: presets
            width: flick.width

            Repeater {
                model: page.choice.presets
                delegate: ListItem {
                    id: preset
                    required property var modelData
                    // qmllint disable unqualified
                    readonly property bool chosen: page.choice.chosen.indexOf(modelData.value) >= 0
                    // qmllint enable unqualified
                    objectName: "rulePreset"
                    kind: ListItem.Tap
                    title: modelData.label
                    subtitle: modelData.lines.join("\n")
                    subtitleColor: (Theme.surface, Theme.role("tertiary"))
                    titleColor: chosen ? Theme.primary : Theme.onSurface
                    Accessible.checkable: true
                    Accessible.checked: chosen
                    tapped: () => page.choice.toggle(modelData.value)
                    // (The parts read the row by id.)
                    // qmllint disable unqualified
                    leading: Component {
                        GlyphIcon {
                            glyph: preset.modelData.glyph
                            size: 22
                            color: preset.chosen ? Theme.primary : Theme.onSurfaceVariant
                        }
                    }
                    trailing: Component {
                        GlyphIcon {
                            glyph: "check"
                            size: 20
                            color: Theme.primary
                            opacity: preset.chosen ? 1 : 0
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
