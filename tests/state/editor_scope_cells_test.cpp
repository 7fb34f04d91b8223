/*
 * Runs one templated check over four cells that hold the item an editor form works on. The check
 * reads the cell without an override and expects an error, then opens two child containers of one
 * root, each with its own item. It writes an edited item back in one form and expects a dependent
 * field there to follow, while the other form keeps its item. To cover a further cell, give it an
 * item for each form, a function that picks a part, and an edited item whose part differs from the
 * first.
 */
#include "tests/support/json_text.h"
#include "veltrin/cells/cells.h"
#include "veltrin/cells/state_error.h"
#include "veltrin/common/json.h"
#include "veltrin/state/editor_scope_cells.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Outside a scope the cell fails with its own text; each form's scope sees
// only its item, and a field that watches a part of it hears the form's
// write-back.
template <typename T, typename Part>
void checkEditorScope(const NotifierCell<Notifier<T>> &handle, const QString &error, const T &first, const T &second,
                      Part (*partOf)(const T &), const T &edited) {
    // The root has no override, so the read must throw. Getting past it counts as a failure.
    StateContainer root;
    try {
        (void)root.read(handle);
        ADD_FAILURE() << error.toStdString() << ": read outside a scope";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), error);
    }

    // The field names the handle as a dependency because the handle's value differs by scope, and
    // the field has to follow the value of the form it is read in.
    const Cell<Part> field =
        cell<Part>("field", [&](CellRef ref) { return ref.watch(handle.select(partOf)); }, {.dependencies = {handle}});
    StateContainer form(root, {handle.overrideWithValue(first)});
    StateContainer otherForm(root, {handle.overrideWithValue(second)});
    EXPECT_EQ(form.read(handle), first);
    EXPECT_EQ(otherForm.read(handle), second);

    int heard = 0;
    // The subscription is held in a variable so that listening goes on until the end of the check.
    auto subscription = form.listen(field, [&](const std::optional<Part> &, const Part &) { ++heard; });
    EXPECT_EQ(form.read(field), partOf(first));
    // The edit must change the part as well as the item. A group going from "Proxy" to "Renamed"
    // takes "heard" from 0 to 1, the initial value not being counted.
    form.controller(handle)->update([&](const T &) { return edited; });
    drainMicrotasks();
    EXPECT_EQ(form.read(handle), edited);
    EXPECT_EQ(form.read(field), partOf(edited));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(otherForm.read(handle), second);
}

// Plain functions, because the template deduces Part from a function pointer and could not do so
// from a lambda.
QString groupNameOf(const ProxyGroup &group) { return group.name(); }
QString proxyNameOf(const CustomProxy &proxy) { return proxy.name(); }
std::optional<QString> optionsFilter(const ProxyProviderOptions &options) { return options.filter(); }
std::optional<QString> ruleTargetOf(const Rule &rule) { return rule.ruleTarget(); }

} // namespace

TEST(EditorScopeCells, EachFormSeesOnlyItsItem) {
    const ProxyGroup group({.id = 1, .name = "Proxy", .type = GroupType::Selector});
    checkEditorScope(proxyGroupProvider, "proxyGroupProvider must be overridden before it is read", group,
                     group.copyWith({.id = 2, .name = "Auto"}), &groupNameOf, group.copyWith({.name = "Renamed"}));

    const CustomProxy proxy = CustomProxy::fromDefinition(veltrin::test::parse(R"({"name": "HK", "type": "ss"})"), 1);
    checkEditorScope(customProxyProvider, "customProxyProvider must be overridden before it is read", proxy,
                     CustomProxy::fromDefinition(veltrin::test::parse(R"({"name": "JP", "type": "ss"})"), 2),
                     &proxyNameOf, proxy.withValue("name", "HK 2"));

    // The first options are built without a filter, so here the edit sets a part that was not
    // given before.
    checkEditorScope(proxyProviderOptionsProvider, "proxyProviderOptionsProvider must be overridden before it is read",
                     ProxyProviderOptions(), ProxyProviderOptions({.filter = "JP"}), &optionsFilter,
                     ProxyProviderOptions({.filter = "HK"}));

    // The two rules carry their target in different places: DIRECT is the second field of a MATCH
    // rule, REJECT the third of a DOMAIN rule.
    const Rule rule = Rule::parse(u"MATCH,DIRECT", 1);
    checkEditorScope(ruleProvider, "ruleProvider must be overridden before it is read", rule,
                     Rule::parse(u"DOMAIN,a.com,REJECT", 2), &ruleTargetOf, rule.copyWith({.ruleTarget = "Proxy"}));
}
