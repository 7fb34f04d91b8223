#include "quillet/completion/relaxed_yaml.h"
#include "veltrin/common/json.h"
#include "veltrin/yaml/yaml.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

veltrin::Json parse(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    veltrin::Json value = veltrin::plainYaml(std::string_view(bytes.constData(), bytes.size()));
    // A section must be a mapping, as the quick edits take it.
    if (!value.is_object())
        throw std::runtime_error("not a mapping");
    return value;
}

veltrin::Json json(const char *text) { return veltrin::Json::parse(text); }

} // namespace

TEST(RelaxedYaml, RepairsTheLooseForms) {
    struct Case {
        EditorSchema schema;
        const char *text;
        const char *repaired;
    };
    const Case cases[] = {
        // The section's header line goes, its keys become top-level keys.
        {EditorSchema::dns, "dns:\n  enable: true\n  ipv6: false", "enable: true\nipv6: false\n"},
        {EditorSchema::dns, "DNS：\n  enable: true", "enable: true\n"},
        // A group copied out of a group list, with its header.
        {EditorSchema::proxyGroup, "proxy-groups:\n- name: G\n  type: select\n  proxies:\n    - A\n    - B",
         "name: G\ntype: select\nproxies:\n  - A\n  - B\n"},
        // Full-width colon, missing space, letter case.
        {EditorSchema::proxyGroup, "Name: G\nType：select\ninterval:300", "name: G\ntype: select\ninterval: 300\n"},
        // Lost indentation: only fallback-filter knows geoip; a tab counts two.
        {EditorSchema::dns, "fallback-filter:\ngeoip: true\n\tgeoip-code: CN\nipv6: true",
         "fallback-filter:\n  geoip: true\n  geoip-code: CN\nipv6: true\n"},
        // A list of scalars on one line; a flow list stays.
        {EditorSchema::proxyGroup, "name: G\nproxies: A, B，C", "name: G\nproxies:\n  - A\n  - B\n  - C\n"},
        {EditorSchema::proxyGroup, "name: G\nproxies: [A, B]", "name: G\nproxies: [A, B]\n"},
        // Items without dashes or spaces, several on a line, comments gone,
        // quoting where a plain scalar cannot stand.
        {EditorSchema::proxyGroup,
         "name: G\nproxies:\nDIRECT\n   -DIRECT # first\n- DIRECT\nA, B\n- *abc\n- a: b\n- 'q'\n--x\n-",
         "name: G\nproxies:\n  - DIRECT\n  - DIRECT\n  - DIRECT\n  - A\n  - B\n  - '*abc'\n  - 'a: b'\n  - 'q'\n  - "
         "'--x'\n  -\n"},
        // A user-chosen key under a map of free keys, its list read as items.
        {EditorSchema::dns, "nameserver-policy:\n  geosite:cn: 1.1.1.1, 8.8.8.8",
         "nameserver-policy:\n  geosite:cn:\n    - 1.1.1.1\n    - 8.8.8.8\n"},
        // A second header after the first key is an ordinary (free) key.
        {EditorSchema::dns, "dns:\nenable: true\ndns:", "enable: true\ndns:\n"},
        // A block scalar keeps its shape under its key.
        {EditorSchema::proxyGroup, "name: G\nfilter: |\n      a\n        b", "name: G\nfilter: |\n  a\n    b\n"},
    };
    for (const Case &c : cases) {
        const auto repaired = relaxYaml(QString::fromUtf8(c.text), c.schema);
        ASSERT_TRUE(repaired) << c.text;
        EXPECT_EQ(repaired->toStdString(), c.repaired) << c.text;
        EXPECT_NO_THROW(parse(*repaired)) << repaired->toStdString();
    }
}

TEST(RelaxedYaml, PastedGroupReadsLikeTheCleanForm) {
    const QString clean = QStringLiteral("name: G\ntype: select\nproxies:\n  - A\n  - B\n");
    const QString pasted = QStringLiteral("proxy-groups:\n  - Name: G\n    type：select\n    proxies: A, B\n");
    EXPECT_EQ(readRelaxed(pasted, EditorSchema::proxyGroup, parse), parse(clean));
    EXPECT_EQ(readRelaxed(pasted, EditorSchema::proxyGroup, parse),
              json(R"({"name":"G","type":"select","proxies":["A","B"]})"));
}

TEST(RelaxedYaml, ValidTextIsParsedAsWritten) {
    int calls = 0;
    const auto counting = [&calls](const QString &text) {
        ++calls;
        return parse(text);
    };
    // "proxies: A, B" is valid YAML (one text): it is not repaired.
    const auto value = readRelaxed(QStringLiteral("name: G\nproxies: A, B"), EditorSchema::proxyGroup, counting);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value, json(R"({"name":"G","proxies":"A, B"})"));
}

TEST(RelaxedYaml, TheFirstErrorComesBack) {
    int calls = 0;
    const auto failing = [&calls](const QString &text) -> veltrin::Json {
        ++calls;
        throw std::runtime_error(text.toStdString());
    };
    // The repair leaves the text unchanged: no second parse.
    try {
        readRelaxed(QStringLiteral("name: G\n"), EditorSchema::proxyGroup, failing);
        FAIL();
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "name: G\n");
    }
    EXPECT_EQ(calls, 1);
    // Repaired but rejected again: the error about the text as written.
    calls = 0;
    try {
        readRelaxed(QStringLiteral("Name: G"), EditorSchema::proxyGroup, failing);
        FAIL();
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Name: G");
    }
    EXPECT_EQ(calls, 2);
    // Lists and scalars are never repaired.
    EXPECT_FALSE(relaxYaml(QStringLiteral("- DOMAIN"), EditorSchema::rules));
    EXPECT_FALSE(relaxYaml(QStringLiteral("ss://x"), EditorSchema::shareLinks));
    calls = 0;
    EXPECT_THROW(readRelaxed(QStringLiteral("a: [b"), EditorSchema::rules, failing), std::runtime_error);
    EXPECT_EQ(calls, 1);
}
