/*
 * Checks a proxy group in its written forms. The definition shows only set values that fit the
 * group's type, the JSON record holds every field, and the definition as YAML text can be edited
 * and merged back into a group. The merge depends on the first form: a field the definition did
 * not show cannot be deleted through the text, so it is taken from the group being edited.
 * Provider positions are cut to the providers and proxies at hand before they are shown.
 */
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/yaml/yaml.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using veltrin::test::keysOf;

using Keys = std::vector<std::string>;

ProxyGroup group(GroupType type) { return ProxyGroup({.id = 1, .name = "G", .type = type}); }

// A group with every field set, so that only the type decides what the
// definition shows.
ProxyGroup full(GroupType type, std::optional<LoadBalanceStrategy> strategy) {
    // Two values matter to the key lists below: position 1 is in range for two proxies, so
    // use-position appears, and includeAllProviders is false, so its key does not.
    return ProxyGroup({.profileId = 3,
                       .id = 9,
                       .name = "All",
                       .type = type,
                       .proxies = QStringList{"A", "B"},
                       .use = QStringList{"p1"},
                       .usePosition = UsePosition{{"p1", 1}},
                       .interval = 300,
                       .lazy = false,
                       .disableUDP = true,
                       .url = "https://cp.example/generate_204",
                       .timeout = 5000,
                       .maxFailedTimes = 3,
                       .filter = "HK",
                       .excludeFilter = "US",
                       .excludeType = "http",
                       .expectedStatus = "204",
                       .tolerance = 50,
                       .strategy = strategy,
                       .hashKey = "src",
                       .defaultSelected = "A",
                       .emptyFallback = "DIRECT",
                       .includeAllProxies = true,
                       .includeAllProviders = false,
                       .hidden = false,
                       .icon = "https://icon",
                       .order = "a0",
                       .memberLayout = QStringList{"proxies", "providers"}});
}

// Each type adds its own keys after the common ones. The record's own data, such as id, profileId,
// order and memberLayout, is set in the full group but belongs in none of the lists.
TEST(ProxyGroupDefinition, KeysInOrderForEachType) {
    const Keys common = {"name",
                         "type",
                         "proxies",
                         "use",
                         "use-position",
                         "url",
                         "interval",
                         "timeout",
                         "max-failed-times",
                         "empty-fallback",
                         "lazy",
                         "disable-udp",
                         "filter",
                         "exclude-filter",
                         "exclude-type",
                         "expected-status",
                         "include-all-proxies",
                         "hidden",
                         "icon"};
    // Appends to a fresh copy, so a type's own keys are expected after icon and one case cannot
    // affect the next.
    const auto with = [&common](std::initializer_list<const char *> extra) {
        Keys k = common;
        k.insert(k.end(), extra.begin(), extra.end());
        return k;
    };
    // hash-key depends on the strategy: round-robin leaves it out, while consistent-hashing and an
    // unset strategy keep it.
    const struct {
        const char *name;
        ProxyGroup group;
        Keys keys;
    } cases[] = {
        {"select", full(GroupType::Selector, std::nullopt), with({"default-selected"})},
        {"url-test", full(GroupType::URLTest, std::nullopt), with({"tolerance"})},
        {"fallback", full(GroupType::Fallback, std::nullopt), with({})},
        {"relay", full(GroupType::Relay, std::nullopt), with({})},
        {"load-balance, no strategy", full(GroupType::LoadBalance, std::nullopt), with({"hash-key"})},
        {"load-balance, round-robin", full(GroupType::LoadBalance, LoadBalanceStrategy::roundRobin),
         with({"strategy"})},
        {"load-balance, consistent-hashing", full(GroupType::LoadBalance, LoadBalanceStrategy::consistentHashing),
         with({"strategy", "hash-key"})},
        {"bare", group(GroupType::Selector), {"name", "type"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(c.group.definition()), c.keys);
    }
    const Json def = full(GroupType::LoadBalance, LoadBalanceStrategy::stickySessions).definition();
    EXPECT_EQ(def["type"], "load-balance");
    EXPECT_EQ(def["strategy"], "sticky-sessions");
    EXPECT_EQ(def["lazy"], false);
    EXPECT_EQ(def["include-all-proxies"], true);
    EXPECT_EQ(def["use-position"], veltrin::test::parse(R"({"p1": 1})"));
}

TEST(ProxyGroupDefinition, EmptyValuesAndFalseIncludesAreLeftOut) {
    const ProxyGroup g({.id = 1,
                        .name = "G",
                        .type = GroupType::Selector,
                        .proxies = QStringList{},
                        .use = QStringList{},
                        .url = "",
                        .includeAllProxies = false,
                        .hidden = false,
                        .icon = ""});
    // Empty lists and texts and a false include flag are dropped, but hidden = false stays, so
    // false alone is no reason to leave a key out.
    EXPECT_EQ(keysOf(g.definition()), (Keys{"name", "type", "hidden"}));
    EXPECT_EQ(g.definitionYaml(), QStringLiteral("name: \"G\"\ntype: \"select\"\nhidden: false\n"));
}

TEST(ProxyGroupUsePosition, EffectivePositions) {
    const ProxyGroup g({.id = 1,
                        .name = "G",
                        .type = GroupType::Selector,
                        .proxies = QStringList{"A", "B"},
                        .use = QStringList{"p1", "p2", "p3", "p4"},
                        .usePosition = UsePosition{{"p4", -3}, {"p2", 5}, {"p1", 1}, {"x", 0}}});
    // Positions are worked out against use and the number of proxies, here 2: p1 keeps 1, p2 at 5
    // is past the end and dropped, p3 has none, p4 rises from -3 to 0, and x is not in use.
    EXPECT_EQ(g.effectiveUsePosition(), (UsePosition{{"p1", 1}, {"p4", 0}}));
    EXPECT_EQ(keysOf(g.definition()["use-position"]), (Keys{"p1", "p4"}));
    // Without `use` there is nothing to place.
    EXPECT_FALSE(g.copyWith({.use = std::nullopt}).effectiveUsePosition());
    EXPECT_FALSE(g.copyWith({.use = std::nullopt}).definition().contains("use-position"));
    // Without proxies every position but a negative one is at or past the end.
    EXPECT_EQ(g.copyWith({.proxies = std::nullopt}).effectiveUsePosition(), (UsePosition{{"p4", 0}}));

    const Json raw = veltrin::test::parse(R"({"a": "2", "b": 2.5, "c": 3, "d": " 4 ", "e": true, "f": "x"})");
    // This lenient reading takes whole numbers, also as text with spaces around them. 2.5, true
    // and x are skipped without failing the rest.
    EXPECT_EQ(usePositionOf(raw), (UsePosition{{"a", 2}, {"c", 3}, {"d", 4}}));
    EXPECT_EQ(usePositionOf(raw, RenameMap{{"a", "A2"}}), (UsePosition{{"A2", 2}, {"c", 3}, {"d", 4}}));
    // An object without entries gives an empty set of positions, while a list or null gives none
    // at all, so a caller can tell the two apart.
    EXPECT_EQ(usePositionOf(Json::object()), UsePosition{});
    EXPECT_FALSE(usePositionOf(Json::array()));
    EXPECT_FALSE(usePositionOf(Json()));
}

TEST(ProxyGroupJson, WritesAllKeysAndReadsStrictly) {
    const ProxyGroup g = full(GroupType::LoadBalance, LoadBalanceStrategy::roundRobin);
    const Json json = g.toJson();
    // Unlike the definition, the record writes every field whatever the type: tolerance and
    // hash-key are here for a round-robin group. profileId and memberLayout do not follow the
    // hyphenated spelling of the other keys.
    EXPECT_EQ(keysOf(json), (Keys{"profileId",
                                  "id",
                                  "name",
                                  "type",
                                  "proxies",
                                  "use",
                                  "use-position",
                                  "interval",
                                  "lazy",
                                  "disable-udp",
                                  "url",
                                  "timeout",
                                  "max-failed-times",
                                  "filter",
                                  "exclude-filter",
                                  "exclude-type",
                                  "expected-status",
                                  "tolerance",
                                  "strategy",
                                  "hash-key",
                                  "default-selected",
                                  "empty-fallback",
                                  "include-all-proxies",
                                  "include-all-providers",
                                  "hidden",
                                  "icon",
                                  "order",
                                  "memberLayout"}));
    EXPECT_EQ(json["strategy"], "round-robin");
    EXPECT_EQ(ProxyGroup::fromJson(json), g);
    // Unset fields are written as null, so the set of keys does not change.
    EXPECT_TRUE(group(GroupType::Relay).toJson()["proxies"].is_null());

    // Numbers are truncated; a missing id is drawn.
    const ProxyGroup read = ProxyGroup::fromJson(veltrin::test::parse(
        R"({"name": "G", "type": "url-test", "interval": 300.9, "profileId": 2.5, "use-position": {"p": 1.7}})"));
    EXPECT_GT(read.id(), 0);
    EXPECT_EQ(read.interval(), 300);
    EXPECT_EQ(read.profileId(), 2);
    // 1.7 becomes 1 here, whereas usePositionOf skips a number with a fraction.
    EXPECT_EQ(read.usePosition(), (UsePosition{{"p", 1}}));

    // The legacy switch turns both include flags on.
    const ProxyGroup legacy = ProxyGroup::fromJson(veltrin::test::parse(
        R"({"id": 1, "name": "G", "type": "select", "include-all": true, "include-all-proxies": false})"));
    // The switch wins over the explicit false given for include-all-proxies.
    EXPECT_EQ(legacy.includeAllProxies(), true);
    EXPECT_EQ(legacy.includeAllProviders(), true);
    EXPECT_FALSE(
        ProxyGroup::fromJson(veltrin::test::parse(R"({"id": 1, "name": "G", "type": "select", "include-all": false})"))
            .includeAllProxies());

    // Each text breaks one thing in an otherwise readable group. The record reader does not turn
    // texts into numbers: interval as text fails, and so does a position as text, which
    // usePositionOf accepts.
    const char *bad[] = {
        R"({"id": 1, "type": "select"})",
        R"({"id": 1, "name": 5, "type": "select"})",
        R"({"id": 1, "name": "G"})",
        R"({"id": 1, "name": "G", "type": "Select"})",
        R"({"id": 1, "name": "G", "type": "select", "strategy": "random"})",
        R"({"id": 1, "name": "G", "type": "select", "interval": "300"})",
        R"({"id": 1, "name": "G", "type": "select", "proxies": ["A", 1]})",
        R"({"id": 1, "name": "G", "type": "select", "lazy": "yes"})",
        R"({"id": 1, "name": "G", "type": "select", "url": 5})",
        R"({"id": 1, "name": "G", "type": "select", "use-position": {"p": "1"}})",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(ProxyGroup::fromJson(veltrin::test::parse(text)));
    }
}

// The text form uses the member names, such as disableUDP, and not the JSON keys; unset fields
// show as null.
TEST(ProxyGroupRecord, TextFormNamesEveryField) {
    const QString text = group(GroupType::Selector).toString();
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("ProxyGroup(profileId: null, id: 1, name: G, type: GroupType.Selector")));
    EXPECT_TRUE(text.contains(QStringLiteral(", disableUDP: null, ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("memberLayout: null)")));
}

TEST(ProxyGroupYaml, QuickEditKeepsWhatTheTextDidNotShow) {
    // A url-test definition does not show default-selected, order or memberLayout. Their absence
    // from an edited text therefore says nothing, and they must be taken from this group.
    const ProxyGroup urlTest({.profileId = 4,
                              .id = 11,
                              .name = "Auto",
                              .type = GroupType::URLTest,
                              .proxies = QStringList{"A", "B"},
                              .tolerance = 50,
                              .defaultSelected = "A",
                              .order = "a1",
                              .memberLayout = QStringList{"proxies"}});
    // The text drops "proxies" and turns the group into a selector.
    const ProxyGroup edited =
        urlTest.withDefinitionYaml(QStringLiteral("name: Auto\ntype: select\ntolerance: 50\nprofileId: 99\n"));
    EXPECT_EQ(edited.id(), 11);
    // The text says 99, but the profile is not part of a definition, so that line has no effect.
    EXPECT_EQ(edited.profileId(), 4);
    EXPECT_EQ(edited.order(), QStringLiteral("a1"));
    EXPECT_EQ(edited.type(), GroupType::Selector);
    EXPECT_EQ(edited.tolerance(), 50);
    EXPECT_EQ(edited.defaultSelected(), QStringLiteral("A"));
    // proxies was in the old definition, so its absence from the text is a deletion, unlike the
    // missing default-selected.
    EXPECT_FALSE(edited.proxies());
    EXPECT_EQ(edited.memberLayout(), QStringList{"proxies"});
    // The new type decides what is shown: default-selected, carried along unseen, now appears, and
    // tolerance, though still 50 in the record, does not.
    EXPECT_EQ(keysOf(edited.definition()), (Keys{"name", "type", "default-selected"}));

    // Numbers become texts where texts belong; list items too.
    const ProxyGroup typed = urlTest.withDefinitionYaml(
        QStringLiteral("name: 123\ntype: url-test\nexpected-status: 204\nproxies: [1, B, true]\n"));
    // fromJson refuses a number as the name, so the YAML reading has its own rule here: 123
    // becomes a text.
    EXPECT_EQ(typed.name(), QStringLiteral("123"));
    EXPECT_EQ(typed.expectedStatus(), QStringLiteral("204"));
    EXPECT_EQ(typed.proxies(), (QStringList{"1", "B", "true"}));

    // Positions: a quoted 2 counts, 2.5 does not; they are cut to the
    // proxies; without the key the group ends without positions.
    const ProxyGroup placed = urlTest.withDefinitionYaml(QStringLiteral(
        "name: Auto\ntype: url-test\nproxies: [A, B, C]\nuse: [p1, p2]\nuse-position: {p1: '2', p2: 2.5}\n"));
    EXPECT_EQ(placed.usePosition(), (UsePosition{{"p1", 2}}));
    EXPECT_FALSE(placed.withDefinitionYaml(QStringLiteral("name: Auto\ntype: url-test\nuse: [p1]\n")).usePosition());
    // A list where a mapping belongs counts as no positions and does not fail the edit.
    EXPECT_FALSE(
        urlTest.withDefinitionYaml(QStringLiteral("name: A\ntype: select\nuse-position: [1]\n")).usePosition());

    // The definition text reads back to the same group.
    const ProxyGroup all = full(GroupType::LoadBalance, LoadBalanceStrategy::consistentHashing);
    // Equality covers both halves: shown fields come back from the text, and hidden ones such as
    // id, order and tolerance come from the group itself.
    EXPECT_EQ(all.withDefinitionYaml(all.definitionYaml()), all);
}

TEST(ProxyGroupYaml, Failures) {
    const ProxyGroup g = group(GroupType::Selector);
    // The fixed message stands for a text that is not a mapping or lacks a usable name or type. A
    // type of 1 counts as unusable, although a name of 123 is accepted above. Bad values in a
    // proper mapping fail with other errors.
    const struct {
        const char *text;
        const char *message; // null: another failure
    } cases[] = {
        {"", "Not a proxy group mapping"},
        {"- a\n- b\n", "Not a proxy group mapping"},
        {"name: G\n", "Not a proxy group mapping"},
        {"name: G\ntype: 1\n", "Not a proxy group mapping"},
        {"name: [G]\ntype: select\n", "Not a proxy group mapping"},
        {"name: G\ntype: [\n", nullptr},
        {"name: G\ntype: foo\n", nullptr},
        {"name: G\ntype: select\ninterval: fast\n", nullptr},
        {"name: G\ntype: select\nproxies: A\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)g.withDefinitionYaml(QString::fromLatin1(c.text));
            ADD_FAILURE() << "no failure";
        } catch (const YamlException &e) {
            // When no message is expected, a YAML error still must not be the one for a wrong
            // mapping.
            if (c.message)
                EXPECT_STREQ(e.what(), c.message);
            else
                EXPECT_STRNE(e.what(), "Not a proxy group mapping");
        } catch (const std::exception &e) {
            // Another exception type is accepted only for cases with a null message; the fixed
            // message must come as a YamlException.
            EXPECT_EQ(c.message, nullptr) << e.what();
        }
    }
    // The loop has already shown that this text fails; here the wording is checked, which must
    // name the key and both the expected and the found type.
    try {
        (void)g.withDefinitionYaml(QStringLiteral("name: G\ntype: select\ninterval: fast\n"));
    } catch (const JsonReadError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("interval: expected a number, found a text"));
    }
}

} // namespace
