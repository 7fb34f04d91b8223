// Typed watches from C++ without the cell headers: a cell found by name
// with its type checked, following the cell; a family member; the scope of
// the context object (an editor's item).
#include "tests/bind/installed_state.h"
#include "tests/support/async.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/watch.h"
#include "veltrin/config/custom_proxy.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/settings_cells.h"

#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

using TypedWatchTest = InstalledStateTest;

TEST_F(TypedWatchTest, FollowsATypedCellByNameAndRefusesAnUnknownNameOrAnotherType) {
    QList<bool> heard;
    // A null context reaches the cell held by the fixture's container. The callback is told the
    // current value first, which is the false in the list expected below.
    bind::Watch<AppSettingProps> settings(nullptr, QStringLiteral("appSetting"),
                                          [&](const AppSettingProps &next) { heard.append(next.autoLaunch()); });
    ASSERT_TRUE(settings.ready()) << settings.error().toStdString();
    EXPECT_FALSE(settings.value()->autoLaunch());
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.autoLaunch = true});
    });
    // No drain comes first: a change to this cell shows in the watch at once.
    EXPECT_TRUE(settings.value()->autoLaunch());
    EXPECT_EQ(heard, (QList<bool>{false, true}));

    // A family member, by its argument.
    bind::Watch<bool> locked(nullptr, QStringLiteral("settingLocked"), {}, QStringLiteral("clash.allow-lan"));
    ASSERT_TRUE(locked.ready()) << locked.error().toStdString();
    EXPECT_FALSE(*locked.value());
    // The lock follows from another cell, the set of managed keys, so microtasks have to run
    // before the watch shows it.
    container->controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.allow-lan")}});
    drainMicrotasks();
    EXPECT_TRUE(*locked.value());

    // Both cells are asked for as int. A refusal is not thrown: the watch is not ready, its value
    // is null, error() holds the text and the callback stays silent.
    const struct {
        const char *cell;
        const char *error;
    } refused[] = {
        {"appSetting", "cell appSetting holds no value of this type"},
        {"noSuchCell", "no cell named noSuchCell"},
    };
    for (const auto &c : refused) {
        bool told = false;
        bind::Watch<int> wrong(nullptr, QString::fromLatin1(c.cell), [&](int) { told = true; });
        EXPECT_FALSE(wrong.ready()) << c.cell;
        EXPECT_EQ(wrong.value(), nullptr) << c.cell;
        EXPECT_EQ(wrong.error(), QString::fromLatin1(c.error));
        EXPECT_FALSE(told) << c.cell;
    }
}

TEST_F(TypedWatchTest, ReadsTheScopeOfItsContext) {
    // The scope seeds the cell with id 7 and the name alpha. The item inside it serves as the
    // context from which the watch finds that scope.
    QQuickItem *editor = load(R"(
import QtQuick
import Veltrin.Bind
DraftScope {
    cell: "customProxy"
    seed: ({ id: 7, definition: { name: "alpha", type: "ss" } })
    Item { objectName: "inside" }
}
)");
    ASSERT_NE(editor, nullptr);
    bind::Watch<CustomProxy> proxy(editor->findChild<QQuickItem *>(QStringLiteral("inside")),
                                   QStringLiteral("customProxy"));
    ASSERT_TRUE(proxy.ready()) << proxy.error().toStdString();
    EXPECT_EQ(proxy.value()->name(), QStringLiteral("alpha"));
    EXPECT_EQ(proxy.value()->id(), 7);
    // Outside the editor the item has no value.
    bind::Watch<CustomProxy> outside(nullptr, QStringLiteral("customProxy"));
    // The name is known here too, but the seed belongs to the scope, so reading the cell without
    // that context fails. Only part of the message is compared.
    EXPECT_FALSE(outside.ready());
    EXPECT_NE(outside.error().indexOf(QStringLiteral("must be overridden")), -1) << outside.error().toStdString();
}

} // namespace
} // namespace veltrin::test
