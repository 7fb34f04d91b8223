/*
 * Checks the parsers that turn pasted text into list entries, key-value pairs or URLs, and the
 * limits applied to text fields while typing. Each parser returns the accepted entries, a count of
 * those that already existed, and issues holding line number, raw text and reason. A bad entry
 * becomes an issue and does not stop the rest from being read. Tables write their text as UTF-8
 * literals, which q and ql convert.
 */
#include "veltrin/common/input_parse.h"
#include "veltrin/common/text_ext.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {
QString q(const char *text) { return QString::fromUtf8(text); }
QStringList ql(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *item : items)
        out.append(q(item));
    return out;
}
} // namespace

TEST(ParseListInput, Table) {
    const struct {
        const char *name;
        const char *text;
        ListInputOptions options;
        QStringList entries;
        int existingCount;
        QList<InputIssue> issues;
    } cases[] = {
        {"empty text", "", {}, {}, 0, {}},
        {"ascii and fullwidth commas", "a, b，c", {}, ql({"a", "b", "c"}), 0, {}},
        {"yaml item with trailing comma", "  - value,  ", {}, ql({"value"}), 0, {}},
        {"crlf lines", "one\r\ntwo\r\n", {}, ql({"one", "two"}), 0, {}},
        {"lone carriage return does not end a line", "a\rb", {}, ql({"a\rb"}), 0, {}},
        {"rule line stays whole",
         "DOMAIN-SUFFIX,example.com,DIRECT",
         {},
         ql({"DOMAIN-SUFFIX,example.com,DIRECT"}),
         0,
         {}},
        {"rule line with markup and quotes",
         "- \"domain-suffix,example.com,DIRECT\",",
         {},
         ql({"domain-suffix,example.com,DIRECT"}),
         0,
         {}},
        {"not a rule word splits", "HOST,example.com", {}, ql({"HOST", "example.com"}), 0, {}},
        {"leading comma is never a rule", ",DOMAIN,x", {}, ql({"DOMAIN", "x"}), 0, {}},
        {"quotes do not protect commas", "\"a,b\"", {}, ql({"\"a", "b\""}), 0, {}},
        {"quoted single values", "'x'\n\"y\"", {}, ql({"x", "y"}), 0, {}},
        {"too long", "abc\n\nabcd", {{}, {}, 3}, ql({"abc"}), 0, {{3, q("abcd"), InputIssueKind::valueTooLong}}},
        {"predicate refuses",
         "ok, bad",
         {{}, [](const QString &v) { return v != QStringLiteral("bad"); }, {}},
         ql({"ok"}),
         0,
         {{1, q("bad"), InputIssueKind::invalidValue}}},
        {"duplicates and existing", "a\na\nb", {{q("b")}, {}, {}}, ql({"a"}), 1, {}},
        // A byte-order mark pasted from a file is a blank like any other.
        {"byte-order marks are blanks", "\uFEFFa\uFEFF, \uFEFF\n\uFEFF- b", {}, ql({"a", "b"}), 0, {}},
        {"byte-order mark before a rule line", "\uFEFFDOMAIN,x,DIRECT\uFEFF", {}, ql({"DOMAIN,x,DIRECT"}), 0, {}},
    };
    for (const auto &c : cases) {
        const auto parsed = parseListInput(q(c.text), c.options);
        EXPECT_EQ(parsed.entries, c.entries) << c.name;
        EXPECT_EQ(parsed.existingCount, c.existingCount) << c.name;
        EXPECT_EQ(parsed.issues, c.issues) << c.name;
        // Only issues make the input invalid. Entries that already existed do not.
        EXPECT_EQ(parsed.isValid(), c.issues.isEmpty()) << c.name;
    }
}

TEST(ParseMapInput, Table) {
    const QSet<QString> none;
    // A colon separates only when a blank follows, so key:value has no value and is reported,
    // while a byte-order mark after the colon is blank enough. When keys repeat, the first one
    // wins. With case ignored, Host and host are the same key, so against an existing HOST they
    // raise the count by 1 and not by 2.
    const struct {
        const char *name;
        const char *text;
        QSet<QString> existing;
        bool ignoreCase;
        QList<KeyValue> entries;
        int existingCount;
        QList<InputIssue> issues;
    } cases[] = {
        {"separators",
         "a: 1\nb 2\nc=3\nd = 4\n'e' : \"5\"\n- f: 6,",
         none,
         false,
         {{q("a"), q("1")}, {q("b"), q("2")}, {q("c"), q("3")}, {q("d"), q("4")}, {q("e"), q("5")}, {q("f"), q("6")}},
         0,
         {}},
        {"case folded", "Host: a\nhost: b", none, true, {{q("Host"), q("a")}}, 0, {}},
        {"case kept", "Host: a\nhost: b", none, false, {{q("Host"), q("a")}, {q("host"), q("b")}}, 0, {}},
        {"existing folded", "Host: a\nhost: b", {q("HOST")}, true, {}, 1, {}},
        {"existing exact", "Host: a\nhost: b", {q("HOST")}, false, {{q("Host"), q("a")}, {q("host"), q("b")}}, 0, {}},
        {"bare colon and lone key",
         "\nkey:value\nlonely",
         none,
         false,
         {},
         0,
         {{2, q("key:value"), InputIssueKind::missingValue}, {3, q("lonely"), InputIssueKind::missingValue}}},
        {"empty value", "key =", none, false, {}, 0, {{1, q("key ="), InputIssueKind::missingValue}}},
        {"byte-order marks are blanks",
         "\uFEFFa\uFEFF1\uFEFF\nb:\uFEFF2\n\uFEFF",
         none,
         false,
         {{q("a"), q("1")}, {q("b"), q("2")}},
         0,
         {}},
    };
    for (const auto &c : cases) {
        // The last two arguments are the longest key and the longest value allowed.
        const auto parsed = parseMapInput(q(c.text), c.existing, c.ignoreCase, 64, 1024);
        EXPECT_EQ(parsed.entries, c.entries) << c.name;
        EXPECT_EQ(parsed.existingCount, c.existingCount) << c.name;
        EXPECT_EQ(parsed.issues, c.issues) << c.name;
    }
}

TEST(ParseMapInput, LengthLimits) {
    // One character above the limit of 64. The issue carries just the part that is too long: the
    // key here, the value in the second call, where abcd exceeds 3.
    const QString longKey(65, u'k');
    auto parsed = parseMapInput(longKey + QStringLiteral(": v"), {}, false, 64, 3);
    EXPECT_EQ(parsed.issues, (QList<InputIssue>{{1, longKey, InputIssueKind::keyTooLong}}));
    parsed = parseMapInput(QStringLiteral("k: abcd"), {}, false, 64, 3);
    EXPECT_EQ(parsed.issues, (QList<InputIssue>{{1, q("abcd"), InputIssueKind::valueTooLong}}));
}

TEST(ParseUrlInput, Table) {
    // The parser leaves the decision what counts as valid to this function, so share links pass
    // only because they are named here.
    const auto valid = [](const QString &s) { return isUrl(s) || isShareLink(s); };
    const struct {
        const char *name;
        const char *text;
        QStringList entries;
        int existingCount;
        QList<InputIssue> issues;
    } cases[] = {
        {"two on one line",
         "https://a.example/1  https://b.example/2",
         ql({"https://a.example/1", "https://b.example/2"}),
         0,
         {}},
        {"share link with spaces", "ss://abc@host:1#My Node", ql({"ss://abc@host:1#My Node"}), 0, {}},
        {"share link then another line",
         "vmess://abc\nhttps://a.example/1",
         ql({"vmess://abc", "https://a.example/1"}),
         0,
         {}},
        {"invalid, duplicate, existing",
         "\"https://a.example/1\"\nnot-a-url https://a.example/1 https://old.example",
         ql({"https://a.example/1"}),
         1,
         {{2, q("not-a-url"), InputIssueKind::invalidUrl}}},
    };
    for (const auto &c : cases) {
        const auto parsed = parseUrlInput(q(c.text), {q("https://old.example")}, valid);
        EXPECT_EQ(parsed.entries, c.entries) << c.name;
        EXPECT_EQ(parsed.existingCount, c.existingCount) << c.name;
        EXPECT_EQ(parsed.issues, c.issues) << c.name;
    }
}

TEST(InputIssueTest, TextFormAndHash) {
    const InputIssue issue{3, q("x"), InputIssueKind::valueTooLong};
    EXPECT_EQ(issue.toString(), q("InputIssue(line: 3, raw: x, kind: InputIssueKind.valueTooLong)"));
    // Pins the number behind the name, so inserting or reordering kinds before it fails here.
    EXPECT_EQ(int(InputIssueKind::invalidValue), 4);
    // Two issues built separately from the same parts must be equal and hash alike, otherwise the
    // set would hold both.
    QSet<InputIssue> set{issue, InputIssue{3, q("x"), InputIssueKind::valueTooLong}};
    EXPECT_EQ(set.size(), 1);
}

TEST(TextInputLimitsTest, Formatters) {
    EXPECT_EQ(applyFormatters(TextInputLimits::policyName(64), q(""), q("a,b,,c")), q("abc"));
    // Commas are removed before the length is cut: a,bcd,e becomes abcde and then abc. Cutting
    // first would leave only ab.
    EXPECT_EQ(applyFormatters(TextInputLimits::policyName(3), q(""), q("a,bcd,e")), q("abc"));
    // The letters go first, leaving 12345, which is then cut to four digits.
    EXPECT_EQ(applyFormatters(TextInputLimits::digitsOnly(4), q(""), q("1a2b3c45")), q("1234"));
    // The second argument is the text before the edit, the third the text after it. A full field
    // stays at abc, and a paste that is too long keeps as much as fits.
    EXPECT_EQ(applyFormatters(TextInputLimits::limit(3), q("abc"), q("abcd")), q("abc"));
    EXPECT_EQ(applyFormatters(TextInputLimits::limit(3), q("a"), q("axyz")), q("axy"));
    // Two formatters, one that filters and one that limits the length.
    EXPECT_EQ(TextInputLimits::digitsOnly(10).size(), 2);
    EXPECT_EQ(TextInputLimits::limit(64).front().maxLength(), 64);
}
