/*
 * Checks which names a script offers, depending on what stands before the caret: a dot or bracket
 * asks for members or keys, an open object literal for entry keys, and a plain word for keywords,
 * globals and words of the document. The table looks at the labels, and the tests after it at the
 * replaced prefix and the inserted text, which must fit together. The last test covers the choice
 * of a source by language.
 */
#include "completion_fixture.h"
#include "quillet/completion/editor_completion_source.h"
#include "quillet/completion/script_completion.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace completion_test;

namespace {

// Each call makes its own source, so no case depends on an earlier one.
std::optional<QuilletCompletion> completeScript(const QString &marked) {
    ScriptCompletionSource source;
    return source(requestAt(marked));
}

} // namespace

TEST(ScriptCompletion, ContextsOfTheCaretLine) {
    struct Case {
        const char *text;
        QStringList first;
        QStringList absent;
    };
    // The brace cases turn on what precedes the open brace: after an equals sign or an opening
    // parenthesis it is an object literal and offers type, after a closing parenthesis, an arrow
    // or try it is a block and offers typeof. In the case 1a the fixture's word set does contain
    // a, so the source itself has to hold it back.
    const Case cases[] = {
        // Comments, and a "//" inside a string that is no comment.
        {"const a = 1 // con‸", {}, {"const"}},
        {"const url = 'http://x'; con‸", {"const", "config", "console"}, {}},
        // A comment after a "//" inside a string is still a comment.
        {"const url = 'http://x' // con‸", {}, {"const"}},
        // Bracketed keys of the configuration and of entries.
        {"config['mi‸", {"mixed-port"}, {}},
        {"group['ty‸", {"type"}, {}},
        // Values of every key of that name inside a string.
        {"if (config.mode === 'ru‸", {"rule"}, {}},
        {"const g = { type: \"url‸", {"url-test"}, {}},
        // Inside an unrelated string: nothing.
        {"const s = 'abc con‸", {}, {"const"}},
        // Static members, instance members after a call.
        {"JSON.s‸", {"stringify"}, {}},
        {"config.proxies.filter(p => p).f‸", {"find", "flow", "filter"}, {}},
        {"name.len‸", {"length"}, {}},
        // Words: keywords, then globals, then the document's words.
        {"const wanted = 1\nwan‸", {"wanted"}, {}},
        {"re‸", {"return"}, {}},
        {"1a‸", {}, {"a"}},
        // Object literals take entry keys; blocks do not.
        {"const g = {\n  name: 'x',\n  ty‸", {"type"}, {"typeof"}},
        {"if (x) {\n  ty‸", {"typeof"}, {"type"}},
        {"function f() {\n  ty‸", {"typeof"}, {"type"}},
        {"const f = () => {\n  ty‸", {"typeof"}, {"type"}},
        {"try {\n  ty‸", {"typeof"}, {"type"}},
        {"config.proxies.push({ name: 'a', sk‸", {"skip-cert-verify"}, {}},
    };
    for (const Case &c : cases) {
        const QStringList labels = labelsOf(completeScript(QString::fromUtf8(c.text)));
        // Only the head of the list is compared, so further labels may follow. With no expected
        // labels this compares two empty lists, and the absent ones alone decide.
        EXPECT_EQ(labels.mid(0, c.first.size()), c.first) << c.text << " -> " << labels.join(u' ').toStdString();
        for (const QString &absent : c.absent)
            EXPECT_FALSE(labels.contains(absent)) << c.text << " offers " << absent.toStdString();
    }
}

TEST(ScriptCompletion, ConfigMembersReplaceTheDot) {
    const auto answer = completeScript(QStringLiteral("config.mi‸"));
    ASSERT_TRUE(answer && !answer->items.empty());
    // The dot belongs to the prefix because a key with a hyphen needs brackets: ".mi" as a whole
    // is replaced, and config.mi becomes config['mixed-port'].
    EXPECT_EQ(answer->prefix, QStringLiteral(".mi"));
    EXPECT_EQ(answer->items[0].label, QStringLiteral("mixed-port"));
    EXPECT_EQ(answer->items[0].snippet, QuilletSnippet{QStringLiteral("['mixed-port']")});
    const auto mode = completeScript(QStringLiteral("config. mo‸"));
    ASSERT_TRUE(mode && !mode->items.empty());
    // The blank after the dot is replaced as well, so the result is config.mode without a gap.
    EXPECT_EQ(mode->prefix, QStringLiteral(". mo"));
    EXPECT_EQ(mode->items[0].snippet, QuilletSnippet{QStringLiteral(".mode")});
    EXPECT_FALSE(completeScript(QStringLiteral("config.‸")));
}

TEST(ScriptCompletion, MethodsAndKeysCarryTheirInsertText) {
    const auto json = completeScript(QStringLiteral("JSON.s‸"));
    ASSERT_TRUE(json && !json->items.empty());
    EXPECT_EQ(json->items[0],
              (QuilletSuggestion{"stringify", QStringLiteral("JSON"), QuilletSnippet{"stringify($0)"}}));
    const auto key = completeScript(QStringLiteral("const g = {\n  skip‸"));
    ASSERT_TRUE(key && !key->items.empty());
    EXPECT_EQ(key->items[0].label, QStringLiteral("skip-cert-verify"));
    // A key with a hyphen has to be quoted in an object literal, so the snippet brings the quotes
    // along with the colon.
    EXPECT_EQ(key->items[0].snippet, QuilletSnippet{QStringLiteral("'skip-cert-verify': ")});
    EXPECT_EQ(key->items[0].detail, QStringLiteral("true | false"));
}

TEST(EditorCompletionSource, SourceByLanguage) {
    // A language without completion gives an empty callback, which callers can test before use.
    EXPECT_FALSE(editorCompletionSource(Language::json, EditorSchema::config));
    EXPECT_FALSE(editorCompletionSource(Language::plain, EditorSchema::config));
    const QuilletCompletionSource yaml = editorCompletionSource(Language::yaml, EditorSchema::dns);
    ASSERT_TRUE(yaml);
    // The source starts at the root of the dns schema, so its keys are found without a dns line
    // above them.
    EXPECT_EQ(labelsOf(yaml(requestAt(QStringLiteral("enh‸")))).value(0), QStringLiteral("enhanced-mode"));
    const QuilletCompletionSource script = editorCompletionSource(Language::javascript, EditorSchema::config);
    ASSERT_TRUE(script);
    EXPECT_EQ(labelsOf(script(requestAt(QStringLiteral("JSON.p‸")))).value(0), QStringLiteral("parse"));
}
