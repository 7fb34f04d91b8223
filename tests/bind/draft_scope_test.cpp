// Editors in their own state scopes, QML only, in the view harness (any
// QML warning fails the test): two editors open at once on two proxies,
// each reading and writing its own draft; readers below an editor that
// see only their field's changes; one conversion per change however many
// readers; a draft that goes with its editor.
#include "tests/bind/installed_state.h"
#include "tests/support/async.h"
#include "veltrin/bind/cell_hub.h"
#include "veltrin/state/editor_scope_cells.h"

#include <gtest/gtest.h>

// The QML plugins are imported once for the executable (bind_panel_test.cpp).

namespace veltrin::test {
namespace {

const QByteArray kEditors = R"(
import QtQuick
import Veltrin.Bind

Column {
    component Editor: DraftScope {
        id: editor
        property string prefix
        property int serverChanges: 0
        function rename(text) { draft.run(["customProxy", "definition.name", text]) }
        width: 200; height: 60
        CellValue { id: name; cell: "customProxy"; field: "definition.name" }
        CellValue {
            id: server; cell: "customProxy"; field: "definition.server"
            onValueChanged: editor.serverChanges++
        }
        Command { id: draft; name: "draft.write" }
        Text { objectName: editor.prefix + "Name"; text: String(name.value) }
        Text { objectName: editor.prefix + "Error"; text: draft.error }
        Item {
            // A reader two items below reads the same scope.
            Item {
                CellValue { id: deep; cell: "customProxy"; field: "id" }
                Text { objectName: editor.prefix + "Id"; text: String(deep.value) + (CellScope.scoped ? " scoped" : "") }
            }
        }
    }

    property bool secondOpen: true
    function renameFirst(text) { first.rename(text) }
    function reseedFirst(seed) { first.seed = seed }

    Editor {
        id: first; objectName: "first"; prefix: "first"; cell: "customProxy"
        seed: ({ id: 1, definition: { name: "alpha", type: "ss", server: "a.example" } })
    }
    Loader {
        active: secondOpen
        sourceComponent: Editor {
            objectName: "second"; prefix: "second"; cell: "customProxy"
            seed: ({ id: 2, definition: { name: "beta", type: "vmess", server: "b.example" } })
        }
    }
    // Outside every editor the item has no value.
    CellValue { id: outside; cell: "customProxy" }
    Text { objectName: "outsideError"; text: outside.error }
}
)";

using DraftScopeTest = InstalledStateTest;

TEST_F(DraftScopeTest, TwoEditorsOpenAtOnceEachReadAndWriteTheirOwnProxy) {
    QQuickItem *root = load(kEditors);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, "firstName", "alpha"));
    EXPECT_TRUE(shows(root, "secondName", "beta"));
    EXPECT_TRUE(shows(root, "firstId", "1 scoped"));
    EXPECT_TRUE(shows(root, "secondId", "2 scoped"));
    EXPECT_TRUE(textOf(root, "outsideError").contains("must be overridden"))
        << textOf(root, "outsideError").toStdString();

    QObject *first = root->findChild<QObject *>("first");
    QObject *second = root->findChild<QObject *>("second");
    ASSERT_TRUE(first && second);
    const int firstServerChanges = first->property("serverChanges").toInt();
    const quint64 conversionsBefore = bind::cellHubConversions();

    // A keystroke in the first editor: its draft changes, the second's and
    // the saved state do not; the other keys of the definition stay.
    QMetaObject::invokeMethod(root, "renameFirst", Q_ARG(QVariant, QStringLiteral("alpha2")));
    EXPECT_TRUE(shows(root, "firstName", "alpha2"));
    EXPECT_TRUE(shows(root, "firstError", ""));
    EXPECT_EQ(textOf(root, "secondName"), "beta");
    // The first editor's three readers share one subscription: one
    // conversion; its server reader was not told (its field did not change).
    EXPECT_EQ(bind::cellHubConversions() - conversionsBefore, 1u);
    EXPECT_EQ(first->property("serverChanges").toInt(), firstServerChanges);

    // A new seed starts a new draft.
    const QVariantMap seed{{"id", 3}, {"definition", QVariantMap{{"name", "gamma"}, {"server", "c.example"}}}};
    QMetaObject::invokeMethod(root, "reseedFirst", Q_ARG(QVariant, seed));
    EXPECT_TRUE(shows(root, "firstName", "gamma"));
    EXPECT_TRUE(shows(root, "firstId", "3 scoped"));
    EXPECT_EQ(textOf(root, "secondName"), "beta");

    // Closed and opened again, an editor starts from its seed: the draft
    // went with its item.
    QMetaObject::invokeMethod(second, "rename", Q_ARG(QVariant, QStringLiteral("beta2")));
    EXPECT_TRUE(shows(root, "secondName", "beta2"));
    root->setProperty("secondOpen", false);
    EXPECT_TRUE(harness->waitFor([&] { return !root->findChild<QObject *>("second"); }));
    root->setProperty("secondOpen", true);
    EXPECT_TRUE(shows(root, "secondName", "beta"));
    EXPECT_EQ(textOf(root, "firstName"), "gamma");
}

TEST_F(DraftScopeTest, AnEditorOfACellThatIsNotScopedSaysSo) {
    QQuickItem *root = load(R"(
import QtQuick
import Veltrin.Bind
DraftScope {
    cell: "appSetting"
    Text { objectName: "error"; text: parent.error }
}
)");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(textOf(root, "error"), "no scoped cell named appSetting");
    EXPECT_EQ(harness->takeWarnings().size(), 1);
}

} // namespace
} // namespace veltrin::test
