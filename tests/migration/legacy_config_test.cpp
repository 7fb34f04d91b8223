/*
 * Checks how a settings object of the old layout is turned into today's settings plus lists of
 * profiles, scripts, rules and disabled rules. The fixture names a source and a target directory;
 * a test may write profile files under the source, hands JSON to migrateLegacyConfig() and then
 * inspects the returned MigrationData and the files under the target. Old string ids become new
 * numeric ones on the way, so the assertions follow references between items instead of fixed
 * numbers. A malformed item ends the conversion with a JsonReadError that names its path. The last
 * test calls the helpers for old override data directly and needs no files.
 */
#include "veltrin/migration/legacy_config.h"

#include "tests/support/json_text.h"
#include "tests/support/temp_home.h"
#include "veltrin/records/record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

class LegacyConfigTest : public test::TempHomeTest {
protected:
    // Builds the two paths without creating the directories; put() makes what it needs, so a test
    // that writes no files also covers a source that does not exist.
    void SetUp() override {
        TempHomeTest::SetUp();
        source = root() + QStringLiteral("/source");
        target = root() + QStringLiteral("/target");
    }
    // Returns void because ASSERT_TRUE needs that. A failed open leaves only this helper, and the
    // test itself goes on. The bytes are flushed when the file object goes out of scope, before
    // the conversion reads them.
    void put(const QString &path, const QByteArray &bytes) const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString source;
    QString target;
};

const Rule *ruleWithId(const QList<Rule> &rules, qint64 id) {
    for (const Rule &r : rules)
        if (r.id() == id)
            return &r;
    return nullptr;
}

TEST_F(LegacyConfigTest, SettingsMembersMoveToTodaysNames) {
    // The switch "isAccessControl" sits beside the object it controls in the old layout; the
    // conversion folds it in as "enable", which the first expectation below reads.
    Json config = {
        {"isAccessControl", true},
        {"accessControl", {{"mode", "rejectSelected"}}},
        {"vpnProps", {{"enable", true}}},
        {"dav", {{"uri", "https://dav.example"}, {"user", "u"}}},
        {"appSetting",
         {{"recoveryStrategy", "override"},
          {"ownedSettings", {"app.autoRun", "custom.key"}},
          {"overrideNetworkSettings", true},
          {"overrideProviderSettings", "yes"}}},
        {"proxiesStyle", {{"layout", "tight"}}},
    };
    const MigrationData data = migrateLegacyConfig(config, source, target);
    const Json &out = *data.configMap();
    EXPECT_EQ(out["accessControl"]["enable"], true);
    // The converted object, with "enable" already folded in, also appears under two names inside
    // "vpnProps", so all three places must agree.
    EXPECT_EQ(out["vpnProps"]["accessControl"], out["accessControl"]);
    EXPECT_EQ(out["vpnProps"]["accessControlProps"], out["accessControl"]);
    EXPECT_EQ(out["davProps"], config["dav"]);
    EXPECT_EQ(out["appSettingProps"]["restoreStrategy"], "override");
    // Insertion order, no repeats; only a switch that is exactly true counts.
    EXPECT_EQ(out["appSettingProps"]["ownedSettings"],
              (Json{"app.autoRun", "custom.key", "clash.ipv6", "clash.allow-lan", "clash.mixed-port",
                    "clash.find-process-mode", "clash.tun.stack"}));
    EXPECT_EQ(out["proxiesStyleProps"], (Json{{"layout", "tight"}}));
    // The flag is set although the input has no profiles: an empty list is then a result of the
    // conversion, not a sign that the tables were left out.
    EXPECT_TRUE(data.includesTables());
    EXPECT_TRUE(data.profiles().isEmpty());

    // An empty input still converts. Members with nothing to take over become null, while the
    // owned settings become an empty list because no override switch is true.
    Json bare = Json::object();
    const Json converted = *migrateLegacyConfig(bare, source, target).configMap();
    EXPECT_TRUE(converted["davProps"].is_null());
    EXPECT_TRUE(converted["proxiesStyleProps"].is_null());
    EXPECT_TRUE(converted["currentProfileId"].is_null());
    EXPECT_EQ(converted["appSettingProps"], (Json{{"ownedSettings", Json::array()}}));
}

TEST_F(LegacyConfigTest, ProfilesScriptsAndRulesGetNewIdsFilesAndReferences) {
    put(source + "/profiles/p1.yaml", "p1 content");
    put(source + "/profiles/p2.yaml", "p2 content");
    put(source + "/profiles/..yaml", "dot");
    // p1: an enabled override list without a catch-all. p2: its own
    // overwrite of type script naming a converted script, disabling an added
    // rule of p1, a global rule, and ids never met or that are no rules.
    // Then profiles whose ids are no plain file names.
    Json config = veltrin::test::parse(R"json({
      "scripts": [
        {"id": "s1", "label": "Script 1", "content": "main = c => c"},
        {"id": "s2", "label": "No content", "content": null},
        {"id": "shared", "label": "Shared", "content": "shared()"}],
      "rules": [
        {"id": "g1", "value": "DOMAIN,example.com,DIRECT"},
        {"id": "shared", "value": null}],
      "profiles": [
        {"id": "p1", "autoUpdateDuration": 86400000000, "url": "https://sub.example/a",
         "overrideData": {"enable": true, "rule": {"type": "override",
           "overrideRules": [{"id": "r1", "value": "DOMAIN-SUFFIX,ads.example,REJECT"}]}}},
        {"id": "p2", "autoUpdateDuration": 86400000000,
         "overwrite": {"type": "script", "scriptOverwrite": {"scriptId": "s1"},
           "standardOverwrite": {"addedRules": [{"id": "r2", "value": "MATCH,Proxy"}],
                                 "disabledRuleIds": ["r1", "g1", "later", "s1", 7]}}},
        {"id": "../evil", "autoUpdateDuration": 1},
        {"id": "..", "autoUpdateDuration": 1},
        {"id": "a\\b", "autoUpdateDuration": 1},
        {"id": "", "autoUpdateDuration": 1},
        {"id": 5, "autoUpdateDuration": 1}],
      "currentProfileId": "p2"
    })json");
    // Resolves to source/evil.yaml, which is the file the id "../evil" would lead to. It exists so
    // that a conversion following that id would have something to copy.
    put(source + "/profiles/../evil.yaml", "outside");
    const MigrationData data = migrateLegacyConfig(config, source, target);
    const Json &out = *data.configMap();

    // Scripts: the one without content is left out; files by new id.
    ASSERT_EQ(data.scripts().size(), 2);
    const Script &s1 = data.scripts()[0];
    EXPECT_EQ(s1.label(), "Script 1");
    EXPECT_EQ(test::TempHomeTest::readFile(target + "/scripts/" + QString::number(s1.id()) + ".js"), "main = c => c");
    // Taken from the script that carries the old id "shared"; the second global rule has the same
    // old id and must come out with the same number.
    const qint64 sharedId = data.scripts()[1].id();

    // Rules: global first (the id shared with a script reuses its new id, a
    // null value reads as empty), then p1's added rules, then p2's.
    ASSERT_EQ(data.rules().size(), 5);
    EXPECT_EQ(data.rules()[0].rawValue(), "DOMAIN,example.com,DIRECT");
    EXPECT_FALSE(data.rules()[0].profileId().has_value());
    EXPECT_EQ(data.rules()[1].id(), sharedId);
    // The rules in the settings object carry the new ids too, so both views of the result name the
    // same rule.
    EXPECT_EQ(out["rules"][0]["id"], data.rules()[0].id());

    // Of seven profiles two remain. The ids "../evil", "..", "a\b", the empty string and the
    // number 5 cannot name a file, and such a profile is dropped without failing the conversion.
    ASSERT_EQ(data.profiles().size(), 2);
    const Profile &p1 = data.profiles()[0];
    const Profile &p2 = data.profiles()[1];
    // The type follows from the address: p1 has a "url", p2 has none and so counts as a file.
    EXPECT_EQ(p1.type(), ProfileType::url);
    EXPECT_EQ(p2.type(), ProfileType::file);
    // The converted override list gives p1 the standard type here because this input has no
    // current script that could take its place.
    EXPECT_EQ(p1.extendType(), ExtendType::standard);
    EXPECT_EQ(data.rules()[2].profileId(), p1.id());
    EXPECT_EQ(data.rules()[2].rawValue(), "DOMAIN-SUFFIX,ads.example,REJECT");
    EXPECT_EQ(data.rules()[3].profileId(), p1.id());
    // Not in the input. The old override list replaced the whole rule set and ended without a
    // catch-all, so one is added after r1 and belongs to p1 as well.
    EXPECT_EQ(data.rules()[3].rawValue(), "MATCH,DIRECT");
    EXPECT_EQ(data.rules()[4].profileId(), p2.id());
    EXPECT_EQ(p2.extendType(), ExtendType::script);
    EXPECT_EQ(p2.scriptId(), s1.id());

    const qint64 r1 = data.rules()[2].id();
    // Of the five listed ids two survive, in their listed order: r1, which belongs to another
    // profile, and the global g1. "later" was never met, "s1" is a script and 7 is no string.
    EXPECT_EQ(data.disabledRules(),
              (QList<DisabledRule>{DisabledRule({.profileId = p2.id(), .ruleId = r1}),
                                   DisabledRule({.profileId = p2.id(), .ruleId = data.rules()[0].id()})}));

    // Files are copied to the new ids; dropped profiles copy nothing.
    EXPECT_EQ(test::TempHomeTest::readFile(target + "/profiles/" + QString::number(p1.id()) + ".yaml"), "p1 content");
    EXPECT_EQ(test::TempHomeTest::readFile(target + "/profiles/" + QString::number(p2.id()) + ".yaml"), "p2 content");
    EXPECT_EQ(QDir(target + "/profiles").entryList(QDir::Files).size(), 2);
    // The selection is rewritten to the new id; the old "p2" would no longer match a profile.
    EXPECT_EQ(out["currentProfileId"], p2.id());
}

TEST_F(LegacyConfigTest, CurrentScriptOfScriptPropsRunsForProfilesWithoutOverwrite) {
    // Three profiles differ only in what they bring along: "a" nothing, "b" its own overwrite, "c"
    // old override data. The selected id is no plain file name and matches none of them.
    Json config = veltrin::test::parse(R"json({
      "scriptProps": {"currentId": "s1", "scripts": [{"id": "s1", "label": "L", "content": "x"}]},
      "profiles": [
        {"id": "a", "autoUpdateDuration": 1},
        {"id": "b", "autoUpdateDuration": 1, "overwrite": {"type": "standard"}},
        {"id": "c", "autoUpdateDuration": 1,
         "overrideData": {"enable": true, "rule": {"type": "added", "addedRules": []}}}],
      "currentProfileId": "../gone"
    })json");
    const MigrationData data = migrateLegacyConfig(config, source, target);
    ASSERT_EQ(data.scripts().size(), 1);
    ASSERT_EQ(data.profiles().size(), 3);
    EXPECT_EQ(data.profiles()[0].extendType(), ExtendType::script);
    EXPECT_EQ(data.profiles()[0].scriptId(), data.scripts()[0].id());
    // Its own overwrite, even one without any rules, outweighs the current script, and no script
    // id is left behind on the profile.
    EXPECT_EQ(data.profiles()[1].extendType(), ExtendType::standard);
    EXPECT_FALSE(data.profiles()[1].scriptId().has_value());
    // An overwrite converted from "overrideData" still counts as none of its own.
    EXPECT_EQ(data.profiles()[2].extendType(), ExtendType::script);
    EXPECT_TRUE((*data.configMap())["currentProfileId"].is_null());
}

TEST_F(LegacyConfigTest, MalformedItemsFailTheWholeConversion) {
    // Each case breaks one item and gives the path at which reading must stop. These are errors in
    // the shape of the data, unlike an unusable profile id, which only drops that profile.
    const struct {
        const char *what;
        Json config;
        const char *path;
    } cases[] = {
        {"rule id", {{"rules", {{{"id", 3}, {"value", "MATCH,DIRECT"}}}}}, "rules[0].id"},
        {"profile item", {{"profiles", {"p1"}}}, "profiles[0]"},
        {"added rule id", veltrin::test::parse(R"json({"profiles": [{"id": "p", "autoUpdateDuration": 1,
           "overwrite": {"standardOverwrite": {"addedRules": [{"value": "x"}]}}}]})json"),
         "profiles[0].overwrite.standardOverwrite.addedRules[0].id"},
        {"profile without duration", {{"profiles", {{{"id", "p"}}}}}, "profiles[0]"},
    };
    for (const auto &c : cases) {
        Json config = c.config;
        try {
            migrateLegacyConfig(config, source, target);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": converted";
        } catch (const JsonReadError &error) {
            // Compared as a prefix, so the reader may report a deeper member: for the missing
            // duration, a path below "profiles[0]" passes too.
            EXPECT_TRUE(error.path().startsWith(QString::fromUtf8(c.path))) << c.what << ": " << error.what();
        }
    }
}

TEST(LegacyOverrideData, BecomesAStandardListWithACatchAll) {
    // No result when the switch is not exactly true (the text "true" does not count), when the
    // rule part is null, or when there is no override data at all.
    EXPECT_FALSE(overwriteOfOverrideData(Json{{"enable", "true"}, {"rule", Json::object()}}, "m").has_value());
    EXPECT_FALSE(overwriteOfOverrideData(Json{{"enable", true}, {"rule", nullptr}}, "m").has_value());
    EXPECT_FALSE(overwriteOfOverrideData(nullptr, "m").has_value());

    // The list already ends in a MATCH rule, so it is taken over unchanged and the id "m", meant
    // for an added catch-all, is not used.
    const Json withMatch = {
        {"enable", true},
        {"rule", {{"type", "override"}, {"overrideRules", {{{"id", "a"}, {"value", "MATCH,Proxy"}}}}}}};
    EXPECT_EQ(*overwriteOfOverrideData(withMatch, "m"),
              (Json{{"type", "standard"},
                    {"standardOverwrite", {{"addedRules", {{{"id", "a"}, {"value", "MATCH,Proxy"}}}}}}}));
    // Without a rule list the override still means "replace everything", so the result is the
    // catch-all alone, under the id passed in.
    const Json emptyOverride = {{"enable", true}, {"rule", {{"type", "override"}}}};
    EXPECT_EQ((*overwriteOfOverrideData(emptyOverride, "p#match"))["standardOverwrite"]["addedRules"],
              (Json{{{"id", "p#match"}, {"value", "MATCH,DIRECT"}}}));
    // Added rules are taken over as they are, catch-all or not.
    const Json added = {{"enable", true},
                        {"rule", {{"type", "added"}, {"addedRules", {{{"id", "b"}, {"value", "DOMAIN,x,DIRECT"}}}}}}};
    EXPECT_EQ((*overwriteOfOverrideData(added, "m"))["standardOverwrite"]["addedRules"].size(), 1u);

    // Only the rule's type, the part before the first comma, decides: MATCH as the value of a
    // DOMAIN rule is no catch-all, and a value that is not text is no match either.
    EXPECT_TRUE(isLegacyMatchRule(Json{{"value", "MATCH,DIRECT"}}));
    EXPECT_FALSE(isLegacyMatchRule(Json{{"value", "DOMAIN,MATCH,DIRECT"}}));
    EXPECT_FALSE(isLegacyMatchRule(Json{{"value", 1}}));
}

} // namespace
