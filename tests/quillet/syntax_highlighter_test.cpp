/*
 * Checks line tokenizing on its own and then the cache and background warm-up built around it. The
 * tokenizer cases are compared as marked-up strings, so a wrong class, boundary or gap shows in
 * the failure text. The cache tests watch entry counts and lookups by text, and the warm-up test
 * counts callbacks while it drives the event loop itself.
 */
#include "quillet/syntax_highlighter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The line with each span written as [class:text].
QString marked(Language language, const QString &text) {
    // A missing answer must stay distinct from an answer without spans, which would give the text
    // back unmarked.
    const LineSpans spans = tokenizeLine(language, text);
    if (!spans)
        return QStringLiteral("<none>");
    QString out;
    // First unit not yet written. Text between spans is copied bare, so spans must be sorted and
    // must not overlap. In "port: 7890" the spans start at 0, 4 and 6, and the blank at 5 is
    // copied between the second and the third.
    qsizetype at = 0;
    for (const HighlightSpan &span : *spans) {
        out += text.mid(at, span.start - at);
        out += u'[' + highlightClassName(span.cls) + u':' + text.mid(span.start, span.length) + u']';
        at = span.start + span.length;
    }
    return out + text.mid(at);
}

struct TokenCase {
    Language language;
    const char *text;
    const char *expected;
};

} // namespace

// Each line is tokenized without its neighbours: " * a comment body" counts as a comment from its
// leading star alone. Plain text and an empty YAML line give no spans at all.
TEST(SyntaxTokenizers, LinesOfEachLanguage) {
    const TokenCase cases[] = {
        {Language::yaml, "port: 7890", "[attr:port][punctuation::] [number:7890]"},
        {Language::yaml, "  - name: \"proxy #1\" # first",
         "  [bullet:-] [attr:name][punctuation::] [string:\"proxy #1\"] [comment:# first]"},
        {Language::yaml, "allow-lan: true", "[attr:allow-lan][punctuation::] [literal:true]"},
        {Language::yaml, "proxies: [a, 'b c', 3]",
         "[attr:proxies][punctuation::] [punctuation:[]a[punctuation:,] [string:'b c'][punctuation:,] "
         "[number:3][punctuation:]]"},
        {Language::yaml, "--- !!map", "[meta:---] [type:!!map]"},
        {Language::yaml, "base: &base {a: 1}",
         "[attr:base][punctuation::] [variable:&base] [punctuation:{][attr:a][punctuation::] "
         "[number:1][punctuation:}]"},
        {Language::yaml, "url: http://example.com:80/x", "[attr:url][punctuation::] http://example.com:80/x"},
        {Language::yaml, "# only a comment", "[comment:# only a comment]"},
        // A key colon where no key may stand is passed as punctuation.
        {Language::yaml, "name: foo:", "[attr:name][punctuation::] foo[punctuation::]"},
        {Language::yaml, "a: b: c", "[attr:a][punctuation::] b[punctuation::] c"},
        {Language::yaml, "x: y: ", "[attr:x][punctuation::] y[punctuation::] "},
        {Language::yaml, "a: \"b\": c", "[attr:a][punctuation::] [string:\"b\"][punctuation::] c"},
        {Language::yaml, "url: http://h: x", "[attr:url][punctuation::] http://h[punctuation::] x"},
        {Language::yaml, "[a]: b", "[punctuation:[]a[punctuation:]][punctuation::] b"},
        {Language::yaml, "{a: b: c}", "[punctuation:{][attr:a][punctuation::] b[punctuation::] c[punctuation:}]"},
        {Language::yaml, "", "<none>"},
        {Language::json, "{\"a\": [1, true, \"x\"]}",
         "[punctuation:{][attr:\"a\"][punctuation::] [punctuation:[][number:1][punctuation:,] "
         "[literal:true][punctuation:,] [string:\"x\"][punctuation:]][punctuation:}]"},
        {Language::javascript, "function main(config) { return 0x1F; } // done",
         "[keyword:function] [title:main](config) { [keyword:return] [number:0x1F]; } [comment:// done]"},
        {Language::javascript, "const re = /a[/]b/g, s = `t`;",
         "[keyword:const] re = [regexp:/a[/]b/g], s = [string:`t`];"},
        {Language::javascript, " * a comment body", " [comment:* a comment body]"},
        {Language::javascript, "x = a / b / c; console.log(null)",
         "x = a / b / c; [built_in:console].log([literal:null])"},
        {Language::plain, "port: 1", "<none>"},
    };
    // The input is streamed into the failure message, as it is the only thing that names the
    // failing row.
    for (const TokenCase &c : cases)
        EXPECT_EQ(marked(c.language, QString::fromUtf8(c.text)).toStdString(), c.expected) << c.text;
}

TEST(SyntaxHighlighter, CachesByTextWithinItsBounds) {
    SyntaxHighlighter highlighter(Language::yaml);
    // kLongLine is the greatest length that is still tokenized, so the two strings sit on either
    // side of the limit.
    const QString exact(SyntaxHighlighter::kLongLine, u'a');
    const QString longer(SyntaxHighlighter::kLongLine + 1, u'a');
    // A line over the limit counts as answered before it was ever asked for, and its answer is "no
    // spans". A line at the limit has to be tokenized first.
    EXPECT_TRUE(highlighter.hasLineSpan(longer));
    EXPECT_FALSE(highlighter.lineSpan(longer).has_value());
    EXPECT_FALSE(highlighter.hasLineSpan(exact));
    highlighter.lineSpan(exact);
    EXPECT_TRUE(highlighter.hasLineSpan(exact));
    // Two identical lines share one entry.
    highlighter.lineSpan(QStringLiteral("a: 1"));
    highlighter.lineSpan(QStringLiteral("a: 1"));
    // The two entries are the line of exactly kLongLine units and "a: 1"; the longer line takes no
    // room.
    EXPECT_EQ(highlighter.cacheSize(), 2);
    // Storing the 8,001st distinct text empties the cache first.
    for (int i = 2; i < SyntaxHighlighter::kCacheEntries; ++i)
        highlighter.lineSpan(QStringLiteral("k%1: v").arg(i));
    // Starting at 2 makes up for the two entries already there: 2 + 7,998 new texts fill the cache
    // to its limit without emptying it.
    EXPECT_EQ(highlighter.cacheSize(), SyntaxHighlighter::kCacheEntries);
    highlighter.lineSpan(QStringLiteral("one more: x"));
    // Only the text that caused the emptying is left.
    EXPECT_EQ(highlighter.cacheSize(), 1);
}

TEST(SyntaxHighlighter, WarmUpRunsInlineForLittleTextAndInTheBackgroundForMuch) {
    SyntaxHighlighter highlighter(Language::yaml);
    QStringList texts;
    for (int i = 0; i < 10; ++i)
        texts.append(QStringLiteral("key-%1: value").arg(i));
    int done = 0;
    // Holds texts by reference, so the lines appended further down are visible to this same
    // reader.
    auto reader = [&texts](qint64 line) { return texts[line]; };
    // Three lines of 12 units are 36 in all, far below the background limit, so the callback has
    // already run when the call returns.
    highlighter.preHighlightLines({0, 1, 2}, reader, [&done] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(highlighter.warmUpPending());
    EXPECT_TRUE(highlighter.hasLineSpan(texts[1]));

    // 2,000 units or more: the worker; a second call joins the first.
    for (int i = 0; i < 40; ++i)
        texts.append(QStringLiteral("long-key-%1: ").arg(i) + QString(60, u'v'));
    // The 40 new lines have 72 or 73 units each, 2,910 in all, which is enough for the worker.
    QList<qint64> lines;
    for (qint64 i = 10; i < texts.size(); ++i)
        lines.append(i);
    highlighter.preHighlightLines(lines, reader, [&done] { ++done; });
    // Joining must not swallow a callback: both calls passed one, so done has to go from 1 to 3.
    highlighter.preHighlightLines(lines, reader, [&done] { ++done; });
    EXPECT_TRUE(highlighter.warmUpPending());
    QElapsedTimer timer;
    timer.start();
    // No event loop runs in a test, so events are processed by hand until both callbacks have
    // come. The ten-second limit turns a lost callback into a failure instead of a hang.
    while (done < 3 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(highlighter.hasLineSpan(texts.last()));
}
