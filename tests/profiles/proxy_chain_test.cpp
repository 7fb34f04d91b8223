/*
 * Checks how stored proxy chains are read from JSON and written back as text. The first test hands
 * single entries to ProxyChain::fromJson, where a malformed one gives an empty optional. The
 * second encodes a list, decodes it again, and then decodes damaged text, where bad entries are
 * dropped one by one and unusable text yields an empty list.
 */
#include "tests/support/json_text.h"
#include "veltrin/common/json.h"
#include "veltrin/profiles/proxy_chain.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Which stored entries read as chains.
TEST(ProxyChainTest, StoredEntriesReadOnlyWhenWellFormed) {
    struct Case {
        const char *entry;
        bool kept;
        // True by default because a missing or null "enabled" reads as on.
        bool enabled = true;
    };
    const Case cases[] = {
        {R"({"id":"a","name":"n","hops":["x","y"],"enabled":false})", true, false},
        {R"({"id":"a","name":"n","hops":["x","y","z"]})", true},
        {R"({"id":"a","name":"n","hops":["x","y"],"enabled":null})", true},
        {R"({"id":"a","name":" n ","hops":["x","y"]})", true},
        {R"({"id":"a","name":"n","hops":["x"]})", false},
        {R"({"id":"a","name":"n","hops":["w","x","y","z"]})", false},
        {R"({"id":"a","name":"n","hops":["x",""]})", false},
        {R"({"id":"a","name":"n","hops":["x",1]})", false},
        {R"({"id":"a","name":"n","hops":"x,y"})", false},
        {R"({"id":"a","name":"n","hops":["x","y"],"enabled":"yes"})", false},
        {R"({"id":"a","name":"   ","hops":["x","y"]})", false},
        {R"({"id":"","name":"n","hops":["x","y"]})", false},
        {R"({"name":"n","hops":["x","y"]})", false},
        {R"(["a","n"])", false},
    };
    for (const Case &c : cases) {
        const std::optional<ProxyChain> chain = ProxyChain::fromJson(veltrin::test::parse(c.entry));
        EXPECT_EQ(chain.has_value(), c.kept) << c.entry;
        if (chain) {
            EXPECT_EQ(chain->enabled(), c.enabled) << c.entry;
        }
    }
    // A name made only of spaces is refused above, yet a kept name is stored with its outer
    // spaces.
    EXPECT_EQ(ProxyChain::fromJson(veltrin::test::parse(R"({"id":"a","name":" n ","hops":["x","y"]})"))->name(), " n ");
}

TEST(ProxyChainTest, ListTextKeepsOrderAndKeysAndDropsOnlyBadEntries) {
    const QList<ProxyChain> chains = {ProxyChain("1", "Home", {"hk", "jp"}, true),
                                      ProxyChain("2", "Work", {"a", "b", "c"}, false)};
    const QString text = encodeProxyChains(chains);
    EXPECT_EQ(text, R"([{"id":"1","name":"Home","hops":["hk","jp"],"enabled":true},)"
                    R"({"id":"2","name":"Work","hops":["a","b","c"],"enabled":false}])");
    EXPECT_EQ(decodeProxyChains(text), chains);
    EXPECT_EQ(qHash(decodeProxyChains(text).front()), qHash(chains.front()));

    // Only the first of the three entries survives: the second has no name and a single hop, the
    // third is a number. Its missing "enabled" comes back as true.
    const QString mixed = R"([{"id":"1","name":"Home","hops":["hk","jp"]},{"id":"x","hops":["a"]},7])";
    EXPECT_EQ(decodeProxyChains(mixed), QList<ProxyChain>{ProxyChain("1", "Home", {"hk", "jp"}, true)});
    for (const QString &bad : {QString("not json"), QString(R"({"id":"1"})"), QString(), QString(2000, '[')})
        EXPECT_TRUE(decodeProxyChains(bad).isEmpty()) << bad.left(20).toStdString();
    EXPECT_TRUE(isProxyChainArrayText("[]"));
    EXPECT_FALSE(isProxyChainArrayText("{}"));
    // Equal names and hops must still give two ids, so an id cannot be derived from the content
    // alone.
    EXPECT_NE(ProxyChain::create("n", {"a", "b"}).id(), ProxyChain::create("n", {"a", "b"}).id());
}

} // namespace
