/*
 * Checks how a release description with JSON inside an HTML comment becomes one changelog version,
 * and how the changelog model reads and writes JSON. A helper wraps sample JSON in prose and the
 * parser returns an optional version. Results are judged together with the captured warnings: an
 * input with nothing to read stays silent, while an unsupported schema or a decoding failure gives
 * no version and logs one warning. The last test works on the model directly and needs no log
 * capture.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/payloads/changelog.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

class ReleaseChangelog : public veltrin::test::LogCaptureTest {};

QString described(const QString &json) {
    return "## Orbelith 2.1\n\n- prose line\n\n<!-- veltrin:changelog:json\n" + json + "\n-->\ntrailing";
}

// The second version has the later date, so choosing by date instead of position would return
// 2.2.0. It also has no groups key, which exercises the default for an absent list.
const char *kTwoVersions = R"({"schemaVersion": 2, "versions": [
  {"version": "2.1.0", "tag": "v2.1.0", "date": "2024-01-01", "groups": [
     {"type": "feat", "entries": [{"id": "a1", "scope": "ui", "text": "Glass"}, {"id": "a2"}]},
     {"type": "docs", "entries": [{"id": "d1", "text": "Readme"}]},
     {"type": "fix", "entries": []},
     {"type": "breaking", "entries": [{"id": "b1", "text": ""}]}]},
  {"version": "2.2.0", "tag": "v2.2.0", "date": "2030-01-01"}]})";

TEST_F(ReleaseChangelog, FirstVersionOfTheFirstMarkedComment) {
    // The appended second comment carries schema 1, which would log a warning if it were read, so
    // the empty warning list at the end shows that only the first comment counts.
    const auto version =
        parseReleaseChangelog(described(kTwoVersions) + "<!-- veltrin:changelog:json {\"schemaVersion\": 1} -->");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->version(), "2.1.0");
    EXPECT_FALSE(version->prerelease());
    ASSERT_EQ(version->groups().size(), 4);
    EXPECT_EQ(version->groups()[1].type(), ChangelogType::unknown);
    const auto &entries = version->groups()[0].entries();
    EXPECT_EQ(entries[0], ChangelogEntry({.id = "a1", .scope = QString("ui"), .text = "Glass"}));
    EXPECT_EQ(entries[1], ChangelogEntry({.id = "a2"}));

    // Two of the four groups drop out: docs, because its type was read as unknown, and fix,
    // because it has no entries.
    const QList<ChangelogGroup> visible = version->visibleGroups();
    ASSERT_EQ(visible.size(), 2);
    EXPECT_EQ(visible[0].type(), ChangelogType::feat);
    EXPECT_EQ(visible[1].type(), ChangelogType::breaking); // an entry with empty text stays
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(ReleaseChangelog, NothingWithoutWarning) {
    const std::optional<QString> cases[] = {
        std::nullopt,
        QString("just prose"),
        QString("<!-- veltrin:changelog:json {\"schemaVersion\": 2, \"versions\": []}"), // no end
        described(R"({"schemaVersion": 2, "versions": []})"),
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseReleaseChangelog(c), std::nullopt) << (c ? c->toStdString() : "none");
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(ReleaseChangelog, SchemaWarnings) {
    EXPECT_EQ(parseReleaseChangelog(described(R"({"schemaVersion": 1, "versions": [{"version": "1", "tag": "v1"}]})")),
              std::nullopt);
    // An absent schemaVersion is read as 0, so it takes the unsupported-schema path and not the
    // decode-failure path.
    EXPECT_EQ(parseReleaseChangelog(described(R"({"versions": []})")), std::nullopt);
    EXPECT_EQ(warnings(),
              QStringList({"[APP] changelog schema 1 is not supported", "[APP] changelog schema 0 is not supported"}));

    // The fraction is cut off before the version check, so 2.9 counts as schema 2.
    const auto fractional =
        parseReleaseChangelog(described(R"({"schemaVersion": 2.9, "versions": [{"version": "1", "tag": "v1"}]})"));
    ASSERT_TRUE(fractional);
    EXPECT_EQ(fractional->tag(), "v1");
}

TEST_F(ReleaseChangelog, DecodeFailuresAreLoggedAndGiveNothing) {
    const char *cases[] = {
        R"([1, 2])",
        R"({"schemaVersion": 2, "versions": [{"version": "1"}]})", // no tag
        R"({"schemaVersion": 2, "versions": [{"version": "1", "tag": "t", "groups": [{"type": "fix", "entries": [{"text": "x"}]}]}]})", // no id
        R"({"schemaVersion": "2", "versions": []})",
        R"({"schemaVersion": 2, "versions": [{"version": "1", "tag": "t", "groups": [5]}]})",
        R"({"schemaVersion": 2, "versions": [{"version": "1", "tag": "t", "prerelease": "yes"}]})",
        R"({"schemaVersion": 2, "versions": [{"version": "1", "tag": "t --> x"}]})", // ends the comment early
        R"(not json)",
    };
    for (const char *c : cases) {
        // Warnings add up within a test; without clearing, the expected count of one would already
        // fail on the second case.
        clearLogs();
        EXPECT_EQ(parseReleaseChangelog(described(c)), std::nullopt) << c;
        const QStringList logged = warnings();
        ASSERT_EQ(logged.size(), 1) << c;
        EXPECT_TRUE(logged[0].startsWith("[APP] changelog decode failed ")) << logged[0].toStdString();
    }
}

TEST(Changelog, JsonRoundTripAndTypeNames) {
    const Json json = veltrin::test::parse(kTwoVersions);
    const Changelog log = Changelog::fromJson(json);
    EXPECT_TRUE(log.isSupported());
    const Json written = log.toJson();
    EXPECT_EQ(written["versions"][1].dump(),
              R"({"version":"2.2.0","tag":"v2.2.0","date":"2030-01-01","prerelease":false,"groups":[]})");
    EXPECT_EQ(written["versions"][0]["groups"][0]["entries"][1].dump(), R"({"id":"a2","scope":null,"text":""})");
    // The name docs is not kept: it was decoded to unknown and is written that way. The round trip
    // below still holds because it compares decoded models, not the original text.
    EXPECT_EQ(written["versions"][0]["groups"][1]["type"], "unknown");
    EXPECT_EQ(Changelog::fromJson(written), log);
    EXPECT_EQ(toString(ChangelogType::perf), "ChangelogType.perf");
    EXPECT_EQ(ChangelogGroup::fromJson(veltrin::test::parse(R"({"type": 3})")).type(), ChangelogType::unknown);
}

} // namespace
