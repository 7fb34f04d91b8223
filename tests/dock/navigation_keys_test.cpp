// Keyboard and screen readers over the page navigations: Tab reaches the
// sidebar's buttons and the dock's items, Enter activates them, and the
// accessibility tree holds one button per destination with the selected
// one marked (and nothing of the lens's copy of the items).
#include "tests/dock/dock_scene.h"

#include <QAccessible>
#include <QAccessibleInterface>

using namespace veltrin;
using veltrin::test::DockScene;

namespace {

// Both navigations bind selectedIndex to the one page property and write it back on a choice, so a
// choice in either moves both. Each choice appends two flat entries through concat, a source name
// and an index, and reassigns chosen.
const char *kShell = R"(
Item {
    property int page: 1
    property var chosen: []
    NavigationSidebar {
        objectName: "sidebar"
        height: 300
        destinations: [ { glyph: "home", label: "Dashboard" }, { glyph: "search", label: "Proxies" } ]
        selectedIndex: page
        toggleable: true
        onSelected: index => { chosen = chosen.concat(["sidebar", index]); page = index }
    }
    NavigationDock {
        objectName: "dock"
        x: 48; y: 200; width: 352
        destinations: [ { glyph: "home", label: "Home" }, { glyph: "search", label: "Search" },
                        { glyph: "info", label: "Info" } ]
        selectedIndex: page
        onSelected: index => { chosen = chosen.concat(["dock", index]); page = index }
    }
}
)";

struct Node {
    QAccessible::Role role;
    QString name;
    bool selected;
};

// Walks depth first and parent before children, so the output keeps the tree's order. Returning at
// an invisible node drops its whole subtree, not just the node.
void collect(QAccessibleInterface *node, QList<Node> &out) {
    // What a screen reader meets: shown nodes only.
    if (!node || node->state().invisible) {
        return;
    }
    if (node->role() == QAccessible::Button) {
        out.append({node->role(), node->text(QAccessible::Name), bool(node->state().selected)});
    }
    for (int i = 0; i < node->childCount(); ++i) {
        collect(node->child(i), out);
    }
}

struct Shell : DockScene {
    Shell() : DockScene(QSize(400, 300), kShell) {
        // Key clicks reach an item through the window's active focus, so the window must be active
        // before a test sends Tab.
        harness.window()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    }
    // Prefers accessibleName and falls back to label. An item with neither gives an empty string,
    // and so does a window with no focused item.
    QString focusedName() const {
        QQuickItem *focused = harness.window()->activeFocusItem();
        if (!focused) {
            return {};
        }
        const QString name = focused->property("accessibleName").toString();
        return name.isEmpty() ? focused->property("label").toString() : name;
    }
};

} // namespace

TEST(NavigationKeys, TabReachesSidebarAndDockAndEnterActivates) {
    Shell shell;
    ASSERT_TRUE(shell.root);
    QStringList visited;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(shell.harness.window(), Qt::Key_Tab);
        visited.append(shell.focusedName());
    }
    // The toggle (named by its tooltip), both destinations, then the items.
    EXPECT_EQ(visited, QStringList({"", "Dashboard", "Proxies", "Home", "Search", "Info"}));
    // Six Tabs leave the focus on Info, so Return reports dock index 2. Three Backtabs then step
    // over Search and Home to Proxies, sidebar index 1. Return and Enter are separate Qt keys, the
    // main one and the keypad's, and both must activate.
    QTest::keyClick(shell.harness.window(), Qt::Key_Return);
    QTest::keyClick(shell.harness.window(), Qt::Key_Backtab);
    QTest::keyClick(shell.harness.window(), Qt::Key_Backtab);
    QTest::keyClick(shell.harness.window(), Qt::Key_Backtab);
    QTest::keyClick(shell.harness.window(), Qt::Key_Enter);
    EXPECT_EQ(shell.root->property("chosen").toList(), QVariantList({"dock", 2, "sidebar", 1}));
}

TEST(NavigationKeys, ScreenReadersSeeOneSelectableButtonPerDestination) {
    Shell shell;
    ASSERT_TRUE(shell.root);
    // Accessibility is switched on before the tree is queried. The switch is process-wide, so the
    // test turns it off again at its end.
    QAccessible::setActive(true);
    QList<Node> buttons;
    collect(QAccessible::queryAccessibleInterface(shell.harness.window()), buttons);
    QStringList names;
    QStringList selected;
    for (const Node &node : buttons) {
        names.append(node.name);
        if (node.selected) {
            selected.append(node.name);
        }
    }
    EXPECT_EQ(names, QStringList({"Expand", "Dashboard", "Proxies", "Home", "Search", "Info"}));
    // The scene starts with page at 1, which marks the second entry of each navigation.
    EXPECT_EQ(selected, QStringList({"Proxies", "Search"}));
    QAccessible::setActive(false);
}
