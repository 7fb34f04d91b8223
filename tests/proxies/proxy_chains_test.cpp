// The proxy chain editor's model over a real state container: the slots
// and rows as they come and go, what each hop's picker lists, and what a
// save stores or refuses (missing parts, a name another chain bears).
#include "state_view_fixture.h"
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/state/proxy_chain_cells.h"
#include "veltrin/views/proxies/proxy_chains.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

using forms::FormModel;

class ProxyChainEditorTest : public StateViewFixture {
protected:
    // Profile 8's outbounds: two proxies and a direct one, a group of
    // them, a group from a provider and a hidden one.
    std::vector<CellOverride> seeds() const override {
        std::vector<CellOverride> out = StateViewFixture::seeds();
        out.push_back(proxyChainGraphProvider(8).overrideWithValue(
            std::make_shared<const ProxyChainGraph>(ProxyChainGraph::fromRaw(parse(R"({
              "proxies": [{"name": "A", "type": "SS"}, {"name": "D", "type": "direct"}, {"name": "B", "type": "trojan"}],
              "proxy-providers": {"p": {}},
              "proxy-groups": [{"name": "G", "type": "select", "proxies": ["A", "B"]},
                               {"name": "P", "type": "select", "use": ["p"]},
                               {"name": "H", "type": "select", "proxies": ["A"], "hidden": true}]})")))));
        return out;
    }
    void SetUp() override {
        StateViewFixture::SetUp();
        resetPreferencesForTesting();
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([this] { return home.filePath("preferences.json"); }));
    }
    void TearDown() override {
        StateViewFixture::TearDown();
        resetPreferencesForTesting();
    }
    static QStringList column(const FormModel &form, int role) {
        QStringList out;
        for (int row = 0; row < form.rowCount(); ++row)
            out.append(form.data(form.index(row), role).toString());
        return out;
    }
    static QStringList pathOf(const views::ProxyChainEditor &editor, const char *field) {
        QStringList out;
        for (const QVariant &slot : editor.path())
            out.append(slot.toMap().value(QLatin1String(field)).toString());
        return out;
    }
    QTemporaryDir home;
};

TEST_F(ProxyChainEditorTest, SlotsComeAndGoAndASaveStoresTheTrimmedChain) {
    views::ProxyChainEditor editor(7, std::nullopt);
    FormModel &form = *editor.form();
    EXPECT_EQ(editor.title(), QStringLiteral("New chain"));
    EXPECT_EQ(column(form, FormModel::TitleRole), QStringList({"Name", "Entry", "Exit", "Add a hop"}));
    EXPECT_EQ(column(form, FormModel::SubtitleRole).mid(1, 2), QStringList({"Select", "Select"}));
    EXPECT_EQ(column(form, FormModel::FooterRole).last(),
              QStringLiteral("The device connects to the entry, and traffic leaves for the internet from the exit."));

    editor.pick(0, QStringLiteral("A"));
    editor.pick(1, QStringLiteral("E"));
    editor.act(QStringLiteral("addHop"));
    EXPECT_EQ(column(form, FormModel::TitleRole), QStringList({"Name", "Entry", "Middle", "Remove", "Exit"}));
    EXPECT_EQ(pathOf(editor, "label"), QStringList({"Entry", "Middle", "Exit"}));
    EXPECT_EQ(pathOf(editor, "name"), QStringList({"A", "", "E"}));
    EXPECT_EQ(editor.slotOf(QStringLiteral("exit")), 2);

    // A missing hop or a blank name is refused; an edit clears the text.
    editor.save();
    EXPECT_EQ(editor.errorText(), QStringLiteral("Give the chain a name and pick every hop"));
    editor.act(QStringLiteral("removeHop"));
    EXPECT_EQ(pathOf(editor, "name"), QStringList({"A", "E"}));
    EXPECT_EQ(editor.errorText(), QString());
    form.writeKey(QStringLiteral("name"), QStringLiteral("   "));
    editor.save();
    EXPECT_FALSE(editor.errorText().isEmpty());

    // A disabled chain's name is taken; the trimmed name is stored.
    const ProxyChain taken("t", QStringLiteral("Taken"), {"X", "Y"}, false);
    await(container->controller(proxyChainsProvider(7))->put(taken));
    form.writeKey(QStringLiteral("name"), QStringLiteral(" Taken "));
    editor.save();
    ASSERT_TRUE(spinUntil([&] { return !editor.saving() && !editor.errorText().isEmpty(); }));
    EXPECT_EQ(editor.errorText(), QStringLiteral("Taken is already a name in this profile"));
    QSignalSpy saved(&editor, &views::ProxyChainEditor::saved);
    form.writeKey(QStringLiteral("name"), QStringLiteral("  Home "));
    editor.save();
    ASSERT_TRUE(spinUntil([&] { return saved.count() == 1; })) << editor.errorText().toStdString();
    const QList<ProxyChain> stored = await(container->future(proxyChainsProvider(7)));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.last().name(), QStringLiteral("Home"));
    EXPECT_EQ(stored.last().hops(), QStringList({"A", "E"}));
    EXPECT_TRUE(stored.last().enabled());
}

// The entry takes any proxy or visible group; later hops only those that
// can dial through another; a name picked elsewhere is not offered; the
// search matches names and types.
TEST_F(ProxyChainEditorTest, APickerListsWhatTheSlotCanTakeWithoutTheOtherPicks) {
    views::ProxyChainEditor editor(8, std::nullopt);
    const auto names = [](const QVariantList &sections) {
        QStringList out;
        for (const QVariant &section : sections) {
            QStringList entries;
            for (const QVariant &entry : section.toMap().value(QStringLiteral("entries")).toList())
                entries.append(entry.toMap().value(QStringLiteral("name")).toString() + QLatin1Char('/') +
                               entry.toMap().value(QStringLiteral("detail")).toString());
            out.append(section.toMap().value(QStringLiteral("title")).toString() + QStringLiteral(": ") +
                       entries.join(u' '));
        }
        return out;
    };
    ASSERT_TRUE(spinUntil([&] { return !editor.slotChoices(0, {}).isEmpty(); }));
    EXPECT_EQ(names(editor.slotChoices(0, {})),
              QStringList({"Proxy group: G/select P/select", "Proxies: A/ss D/direct B/trojan"}));
    editor.pick(0, QStringLiteral("A"));
    EXPECT_EQ(names(editor.slotChoices(1, {})), QStringList({"Proxy group: G/select", "Proxies: B/trojan"}));
    EXPECT_EQ(names(editor.slotChoices(0, QStringLiteral("troj"))), QStringList({"Proxies: B/trojan"}));
    EXPECT_FALSE(editor.slotOffersSearch(0, {}));
    EXPECT_TRUE(editor.slotOffersSearch(0, QStringLiteral("x")));
}

} // namespace
} // namespace veltrin::test
