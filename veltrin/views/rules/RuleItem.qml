import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Forms
import Veltrin.Views.Rules

// One rule in a rule list, at the fixed rule row height: the type's name
// and under it the payload (monospace), at the end the target in its
// validity colour and the selection box. A tap edits the rule, or while
// the list selects toggles its selection; an invalid row has the invalid
// style and an info button that tells why.
ListItem {
    id: ruleRow

    // A rule value or a map of its fields.
    required property var rule
    property bool selected: false
    property bool selecting: false
    property bool matchTargetAllowed: false
    // The list's issue for this rule: null or undefined when the list has
    // no issue function, else its answer (an empty text: none).
    property var issue: null
    property var knownTargets: []
    readonly property RuleLook look: RuleLook {
        rule: ruleRow.rule
        issue: ruleRow.issue
        matchTargetAllowed: ruleRow.matchTargetAllowed
        knownTargets: ruleRow.knownTargets
    }
    readonly property color targetColor: {
        switch (ruleRow.look.tone) {
        case RuleLook.Success:
            return Theme.success;
        case RuleLook.Warning:
            return Theme.warning;
        case RuleLook.Error:
            return Theme.error;
        }
        return (Theme.surface, Theme.role("tertiary"));
    }
    readonly property Component tipDialog: Component {
        AlertMessage {
            message: ruleRow.look.message // qmllint disable unqualified
        }
    }

    signal toggled
    signal edit(var rule)

    function showTip() {
        BaseNavigator.showFloatingDialog(ruleRow, ruleRow.tipDialog, {});
    }

    objectName: "ruleItem"
    kind: ListItem.Tap
    rightPadding: 0
    // The rule row's fixed height: a title line, a subtitle line and 14.
    minVerticalPadding: 7
    implicitHeight: Theme.measure.listTitleHeight + Theme.measure.listSubtitleHeight + 14
    title: ruleRow.look.identifier
    subtitle: ruleRow.look.payload
    subtitleColor: Theme.withOpacity(Theme.onSurface, 0.6)
    invalid: ruleRow.look.invalid
    tapped: ruleRow.selecting ? () => ruleRow.toggled() : () => ruleRow.edit(ruleRow.rule)

    // (The trailing parts read the row by id.)
    // qmllint disable unqualified
    trailing: Component {
        Row {
            spacing: 4
            readonly property real room: Math.min(Math.max(ruleRow.width - 16 - ruleRow.look.identifier.length * 9,
                                                           0.3 * ruleRow.width), 0.5 * ruleRow.width)
            GlyphIcon {
                objectName: "ruleTip"
                anchors.verticalCenter: parent.verticalCenter
                visible: ruleRow.look.invalid
                glyph: "info"
                size: 18
                color: Theme.error
                Accessible.role: Accessible.Button
                Accessible.name: L10n.tr("tip")
                Accessible.ignored: !visible
                Accessible.onPressAction: ruleRow.showTip()
                TapHandler {
                    onTapped: ruleRow.showTip()
                }
            }
            Text {
                objectName: "ruleTarget"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.room)
                visible: text.length > 0
                text: ruleRow.look.target
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: ruleRow.targetColor
                AppText.style: AppText.Subheadline
                AppText.monospaced: true
                Accessible.ignored: true
            }
            CommonCheckBox {
                objectName: "selectionBox"
                anchors.verticalCenter: parent.verticalCenter
                name: ruleRow.title
                value: ruleRow.selected
                changed: function () {
                    ruleRow.toggled();
                }
            }
        }
    }
    // qmllint enable unqualified
}
