#include "completion_fixture.h"
#include "quillet/completion/clash_completion.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace completion_test;

namespace {

// A configuration with names of every kind; each case puts a caret line at
// the end of one of its sections.
const char *const kFixture[] = {
    "mixed-port: 7890",
    "allow-lan: true",
    "log-level: info",
    "proxies:",
    "  - name: hk",
    "    type: ss",
    "    server: 1.2.3.4",
    "  - {name: jp, type: vmess}",
    "  - name: hk",
    "    type: trojan",
    "proxy-groups:",
    "  - name: Auto",
    "    type: url-test",
    "    proxies: [hk, jp]",
    "  - name: Select",
    "    type: select",
    "    proxies:",
    "      - Auto",
    "proxy-providers:",
    "  airport:",
    "    type: http",
    "rule-providers:",
    "  ads:",
    "    type: http",
    "    payload:",
    "      - DOMAIN,ads.example.com",
    "sub-rules:",
    "  inner:",
    "    - MATCH,DIRECT",
    "listeners:",
    "  - name: in",
    "    type: mixed",
    "dns:",
    "  enable: true",
    "  nameserver:",
    "    - system",
    "rules:",
    "  - DOMAIN,example.com,Auto",
};

// The fixture with `line` (holding the caret) inserted after the fixture
// line that equals `after`.
QString withCaretLine(const QString &after, const QString &line) {
    QStringList out;
    bool placed = false;
    for (const char *fixtureLine : kFixture) {
        out.append(QString::fromUtf8(fixtureLine));
        if (!placed && out.back() == after) {
            out.append(line);
            placed = true;
        }
    }
    if (!placed)
        out.append(line);
    return out.join(u'\n');
}

std::optional<QuilletCompletion> completeAt(const QString &text, EditorSchema schema = EditorSchema::config) {
    ClashCompletionSource source(editorSchemaRoot(schema));
    return source(requestAt(text));
}

} // namespace

TEST(ClashCompletion, CaretPositionsInAConfiguration) {
    struct Case {
        const char *after; // fixture line the caret line follows ("" = at the end)
        const char *line;
        QStringList first; // the answer starts with these labels
        QStringList absent;
    };
    const Case cases[] = {
        // Root keys that no root line uses yet.
        {"", "mo‸", {"mode"}, {"mixed-port"}},
        {"", "le‸", {"lan-allowed-ips", "lan-disallowed-ips"}, {"log-level"}},
        // The first key of a new proxy entry: the base keys and, with no
        // type key, the keys of every variant.
        {"    server: 1.2.3.4", "  - uu‸", {"uuid"}, {}},
        // Enumerated values, a leading quote skipped.
        {"log-level: info", "mode: ru‸", {"rule"}, {}},
        {"log-level: info", "mode: 'gl‸", {"global"}, {}},
        {"log-level: info", "mode: \"d‸", {"direct"}, {}},
        // A flow list after a list key: the item's values.
        {"    - system", "  default-nameserver: [1.1.1.1, sys‸", {"system"}, {}},
        // Rules: the third part offers groups, proxies, built-ins, GLOBAL.
        {"", "  - DOMAIN,example.org,A‸", {"Auto"}, {}},
        {"", "  - DOMAIN,example.org,G‸", {"GLOBAL"}, {}},
        {"", "  - MATCH,Se‸", {"Select"}, {}},
        {"", "  - IP-CIDR,10.0.0.0/8,Auto,no‸", {"no-resolve"}, {}},
        {"", "  - GEOSITE,goo‸", {"google"}, {}},
        {"", "  - RULE-SET,a‸", {"ads"}, {}},
        {"", "  - DO‸", {"DOMAIN", "DOMAIN-REGEX", "DOMAIN-SUFFIX"}, {}},
        {"", "  - MA‸", {"MATCH"}, {}},
        // Inside a logical rule: no MATCH; after it, the targets.
        {"", "  - AND,((MA‸", {}, {"MATCH"}},
        {"", "  - AND,((DOMAIN,a.com),(NETWORK,udp)),Se‸", {"Select"}, {}},
        {"", "  - SUB-RULE,(NETWORK,tcp),in‸", {"inner"}, {}},
        // A rule provider's payload: no MATCH, no SUB-RULE, no targets.
        {"      - DOMAIN,ads.example.com", "      - MA‸", {}, {"MATCH"}},
        {"      - DOMAIN,ads.example.com", "      - SU‸", {"IP-SUFFIX"}, {"SUB-RULE"}},
        {"      - DOMAIN,ads.example.com", "      - IP-CIDR,1.0.0.0/8,no‸", {"no-resolve"}, {}},
        {"      - DOMAIN,ads.example.com", "      - DOMAIN,x.com,Au‸", {}, {"Auto"}},
        // Policy names in a group's proxies, provider names in its use.
        {"      - Auto", "      - h‸", {"hk"}, {}},
        {"      - Auto", "    use: [ai‸", {"airport"}, {}},
        {"    type: mixed", "    rule: in‸", {"inner"}, {}},
        {"    type: mixed", "    proxy: GL‸", {"GLOBAL"}, {}},
        // A group's empty-fallback is a policy without GLOBAL.
        {"    type: select", "    empty-fallback: GL‸", {}, {"GLOBAL"}},
        // Keys of a nested map.
        {"  enable: true", "  enh‸", {"enhanced-mode"}, {"enable"}},
    };
    for (const Case &c : cases) {
        const QString text = withCaretLine(QString::fromUtf8(c.after), QString::fromUtf8(c.line));
        const QStringList labels = labelsOf(completeAt(text));
        EXPECT_EQ(labels.mid(0, c.first.size()), c.first) << c.line << " -> " << labels.join(u' ').toStdString();
        for (const QString &absent : c.absent)
            EXPECT_FALSE(labels.contains(absent)) << c.line << " offers " << absent.toStdString();
    }
}

TEST(ClashCompletion, RootKeyCarriesItsInsertText) {
    const auto mode = completeAt(withCaretLine("", "mo‸"));
    ASSERT_TRUE(mode && !mode->items.empty());
    EXPECT_EQ(mode->prefix, QStringLiteral("mo"));
    EXPECT_EQ(mode->items[0].snippet, QuilletSnippet{QStringLiteral("mode: ")});
    EXPECT_EQ(mode->items[0].detail, QStringLiteral("rule | global | direct"));

    const auto dns = completeAt(QStringLiteral("dn‸"));
    ASSERT_TRUE(dns && !dns->items.empty());
    EXPECT_EQ(dns->items[0].label, QStringLiteral("dns"));
    EXPECT_EQ(dns->items[0].snippet, QuilletSnippet{QStringLiteral("dns:\n\t")});
    EXPECT_EQ(dns->items[0].detail, QStringLiteral("{…}"));
    // Text after the caret: the key alone.
    const auto inLine = completeAt(QStringLiteral("dn‸x"));
    ASSERT_TRUE(inLine && !inLine->items.empty());
    EXPECT_FALSE(inLine->items[0].snippet);

    // A list key on an item line: its content lines up after the dash.
    const auto proxies = completeAt(QStringLiteral("proxy-groups:\n  - na‸"));
    ASSERT_TRUE(proxies && !proxies->items.empty());
    EXPECT_EQ(proxies->items[0].snippet, QuilletSnippet{QStringLiteral("name: ")});
    const auto list = completeAt(QStringLiteral("proxy-groups:\n  - name: a\n    pro‸"));
    ASSERT_TRUE(list && !list->items.empty());
    EXPECT_EQ(list->items[0].snippet, QuilletSnippet{QStringLiteral("proxies:\n\t- ")});
    const auto itemList = completeAt(QStringLiteral("proxy-groups:\n  - pro‸"));
    ASSERT_TRUE(itemList && !itemList->items.empty());
    EXPECT_EQ(itemList->items[0].snippet, QuilletSnippet{QStringLiteral("proxies:\n  \t- ")});
}

TEST(ClashCompletion, EntryKeysFollowTheTypeOfTheEntry) {
    const auto ss = labelsOf(completeAt(QStringLiteral("proxies:\n  - ci‸\n    type: ss")));
    EXPECT_TRUE(ss.contains(QStringLiteral("cipher")));
    const auto ssUuid = labelsOf(completeAt(QStringLiteral("proxies:\n  - uu‸\n    type: ss")));
    EXPECT_FALSE(ssUuid.contains(QStringLiteral("uuid")));
    const auto vmess = labelsOf(completeAt(QStringLiteral("proxies:\n  - name: a\n    type: vmess\n    uu‸")));
    EXPECT_TRUE(vmess.contains(QStringLiteral("uuid")));
}

TEST(ClashCompletion, CommentsAndClosedScopes) {
    EXPECT_FALSE(completeAt(QStringLiteral("mode: ru # x‸")));
    EXPECT_FALSE(completeAt(QStringLiteral("  # mo‸")));
    // Below a key with a value no mapping opens: the document's words.
    const auto words = completeAt(QStringLiteral("mixed-port: 7890 moderate\n  mo‸"));
    EXPECT_EQ(labelsOf(words), (QStringList{"moderate", "mixed-port"}));
    EXPECT_FALSE(completeAt(QStringLiteral("mixed-port: 7890\n  ‸")));
}

TEST(ClashCompletion, FirstDefinitionOfANameGivesItsType) {
    const auto answer = completeAt(withCaretLine("", "  - DOMAIN,example.org,h‸"));
    ASSERT_TRUE(answer && !answer->items.empty());
    EXPECT_EQ(answer->items[0].label, QStringLiteral("hk"));
    EXPECT_EQ(answer->items[0].detail, QStringLiteral("ss"));
}

TEST(ClashCompletion, SectionSchemas) {
    EXPECT_EQ(labelsOf(completeAt(QStringLiteral("enh‸"), EditorSchema::dns)).value(0),
              QStringLiteral("enhanced-mode"));
    EXPECT_EQ(labelsOf(completeAt(QStringLiteral("- DOMAIN,a.com,DIR‸"), EditorSchema::rules)).value(0),
              QStringLiteral("DIRECT"));
    EXPECT_EQ(
        labelsOf(completeAt(QStringLiteral("name: a\nstr‸\ntype: load-balance"), EditorSchema::proxyGroup)).value(0),
        QStringLiteral("strategy"));
    // A provider file's payload: rules without targets.
    EXPECT_FALSE(labelsOf(completeAt(QStringLiteral("payload:\n  - MA‸"), EditorSchema::provider))
                     .contains(QStringLiteral("MATCH")));
    // Share links: a plain scalar, so the document's words.
    EXPECT_EQ(labelsOf(completeAt(QStringLiteral("vmess://abc\nvm‸"), EditorSchema::shareLinks)),
              QStringList{QStringLiteral("vmess")});
}

TEST(ClashCompletion, NamesFollowEditsOutsideTheirSections) {
    ClashCompletionSource source(editorSchemaRoot(EditorSchema::config));
    const QString text = withCaretLine("", "  - DOMAIN,example.org,A‸");
    const qint64 rulesLine = text.split(u'\n').size() - 1;
    std::optional<EditedLines> edit;
    const auto ask = [&](const QString &marked, qint64 version) {
        QuilletCompletionRequest request = requestAt(marked, version);
        request.editedSince = [&edit](qint64) { return edit; };
        return labelsOf(source(request));
    };
    EXPECT_TRUE(ask(text, 1).contains(QStringLiteral("Auto")));
    EXPECT_EQ(source.nameReads(), 1);
    // A value of a rule changed: the names stay.
    edit = EditedLines{rulesLine, 0, 0};
    EXPECT_TRUE(ask(text, 2).contains(QStringLiteral("Auto")));
    EXPECT_EQ(source.nameReads(), 1);
    // An edit inside proxy-groups: read again.
    edit = EditedLines{12, 0, 0};
    const QString renamed = QString(text).replace(QStringLiteral("name: Auto"), QStringLiteral("name: Auto2"));
    EXPECT_TRUE(ask(renamed, 3).contains(QStringLiteral("Auto2")));
    EXPECT_EQ(source.nameReads(), 2);
    // A new top-level key line: read again.
    QStringList lines = renamed.split(u'\n');
    const qint64 afterEnable = lines.indexOf(QStringLiteral("  enable: true")) + 1;
    lines.insert(afterEnable, QStringLiteral("ipv6: true"));
    edit = EditedLines{afterEnable, 0, 1};
    ask(lines.join(u'\n'), 4);
    EXPECT_EQ(source.nameReads(), 3);
    // No log reaching back: read again.
    edit.reset();
    ask(lines.join(u'\n'), 5);
    EXPECT_EQ(source.nameReads(), 4);
}
