/*
 * Follows a completion from the caret to the changed text without a controller. A timer decides
 * when to ask, complete turns a caret into an answer, show opens it as a list, and accept turns an
 * item into an edit and closes the list, so the calls come in that order. Stops in an edit start a
 * snippet session, which has to be told of later edits to keep them in place. Offsets in carets,
 * edits and stops count code points, whereas columns count UTF-16 units.
 */
#include "completion_fixture.h"
#include "quillet/completion/clash_completion.h"
#include "quillet/completion_session.h"
#include "quillet/text_offsets.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace completion_test;

namespace {

// The caret at the mark of a one-line-per-entry text, as the controller
// describes it.
CompletionCaret caretAt(const QString &marked) {
    const QuilletCompletionRequest request = requestAt(marked);
    CompletionCaret caret;
    caret.lineIndex = request.lineIndex;
    caret.lineText = request.lineText;
    caret.column = request.column;
    caret.lines = request.lines;
    caret.version = request.version;
    // Each earlier line adds its code points and one for its line break, so after "log-level:
    // info" with 15 the next line starts at 16.
    for (qint64 i = 0; i < request.lineIndex; ++i)
        caret.lineStart += scalarLength(request.lines->at(i)) + 1;
    // The column cannot be added as it is: the text before it is counted again in code points,
    // which matters once a line holds an emoji.
    caret.offset = caret.lineStart + scalarLength(request.lineText.left(request.column));
    caret.selectionEnd = caret.offset;
    return caret;
}

// Both ends of the edit refer to the text before the change, so they are converted on that text
// and not on the result.
QString applied(const QString &text, const CompletionEdit &edit) {
    const TextOffsets offsets(text);
    const qsizetype start = offsets.toUtf16Offset(edit.start);
    return text.left(start) + edit.text + text.mid(offsets.toUtf16Offset(edit.end));
}

} // namespace

TEST(CompletionTimer, RunsOnceAfterTheQuietPeriod) {
    CompletionTimer timer;
    // A timer that was never started does not fire, however late it is asked.
    EXPECT_FALSE(timer.take(1000));
    timer.restart(1000);
    timer.restart(1150); // typing again restarts it
    // The quiet period is 200, counted from the last restart: 1150 + 200 = 1350 is the first
    // moment that fires. Taking it also disarms the timer, so 1400 gives nothing.
    EXPECT_FALSE(timer.take(1349));
    EXPECT_TRUE(timer.take(1350));
    EXPECT_FALSE(timer.take(1400));
    timer.restart(2000);
    timer.cancel();
    EXPECT_FALSE(timer.take(3000));
}

TEST(CompletionSession, WordCompletion) {
    CompletionSession session;
    EXPECT_FALSE(session.wantsCompletion());
    session.wordCompletionEnabled = true;
    // Words are kept with the version they were read at, so the caller has to supply them once for
    // version 3 and not again.
    EXPECT_TRUE(session.needsWords(3));
    session.setDocumentWords(3, {"pr", "proxy", "prefix", "other", "p1x"});
    EXPECT_FALSE(session.needsWords(3));
    const auto answer = session.complete(caretAt(QStringLiteral("a pr‸")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->prefix, QStringLiteral("pr"));
    // The shorter label comes first, 5 units before 6. The word pr is already typed in full, and
    // p1x has no r to match.
    EXPECT_EQ(labelsOf(answer), (QStringList{"proxy", "prefix"}));
    // A word that starts with a digit offers nothing.
    EXPECT_EQ(session.complete(caretAt(QStringLiteral("1p‸")))->prefix, QString());
    // There is an answer here, only without prefix and items; the ranged selection below gives no
    // answer at all.
    EXPECT_TRUE(session.complete(caretAt(QStringLiteral("1p‸")))->items.empty());
    EXPECT_TRUE(startsWord(QStringLiteral("ab")));
    EXPECT_FALSE(startsWord(QStringLiteral("1b")));
    // A line break rules the text out although its first character is a letter.
    EXPECT_FALSE(startsWord(QStringLiteral("a\nb")));
    // A ranged selection: nothing.
    CompletionCaret ranged = caretAt(QStringLiteral("pr‸"));
    ranged.rangedSelection = true;
    EXPECT_FALSE(session.complete(ranged));
}

TEST(CompletionSession, HighlightWrapsAround) {
    CompletionSession session;
    session.show(QuilletCompletion{"a", {{"a1"}, {"a2"}, {"a3"}}}, 10);
    EXPECT_EQ(session.selectedSuggestion(), 0);
    // The list starts where its prefix does: offset 10 less one unit.
    EXPECT_EQ(session.completionStart(), 9);
    session.moveSelection(-1);
    EXPECT_EQ(session.selectedSuggestion(), 2);
    session.moveSelection(1);
    EXPECT_EQ(session.selectedSuggestion(), 0);
    // Showing an answer without items closes the list that was open and clears the highlight, and
    // moving the selection must not bring it back.
    session.show(QuilletCompletion{"a", {}}, 10);
    EXPECT_FALSE(session.isShown());
    EXPECT_FALSE(session.selectedSuggestion());
    session.moveSelection(1);
    EXPECT_FALSE(session.selectedSuggestion());
}

TEST(CompletionSession, AcceptingModeInsertsItsKeyLine) {
    CompletionSession session;
    auto source = std::make_shared<ClashCompletionSource>(editorSchemaRoot(EditorSchema::config));
    session.source = [source](const QuilletCompletionRequest &request) { return (*source)(request); };
    const QString marked = QStringLiteral("log-level: info\nmo‸");
    const CompletionCaret caret = caretAt(marked);
    session.show(session.complete(caret), caret.offset);
    ASSERT_TRUE(session.isShown());
    EXPECT_EQ(session.suggestions()->front().label, QStringLiteral("mode"));
    const auto edit = session.accept(std::nullopt, caret, QStringLiteral("  "), false);
    ASSERT_TRUE(edit);
    // The edit's offsets were computed without the mark, so it is removed from a copy before the
    // edit is applied.
    const QString text = QString(marked).remove(kCaret);
    EXPECT_EQ(applied(text, *edit), QStringLiteral("log-level: info\nmode: "));
    EXPECT_EQ(edit->selection, (SnippetStop{22, 22}));
    EXPECT_FALSE(session.isShown());
    EXPECT_FALSE(session.wordTyped());
    // Read-only, or no list: nothing.
    EXPECT_FALSE(session.accept(0, caret, QStringLiteral("  "), false));
}

TEST(CompletionSession, AcceptReplacesFromTheCaretLineAtMost) {
    CompletionSession session;
    session.show(QuilletCompletion{"pro", {{"proxy"}, {"prompt"}}}, 8);
    // The caret moved to a later line while the list stayed open.
    const CompletionCaret caret = caretAt(QStringLiteral("xx\nyy pro\nzz‸"));
    const auto edit = session.accept(7, caret, QStringLiteral("  "), false);
    ASSERT_TRUE(edit);
    // The list began at 8 - 3 = 5, but the caret's line starts at 10. The start is raised to 10,
    // so the edit replaces "zz" and never reaches into an earlier line.
    EXPECT_EQ(edit->start, caret.lineStart);
    EXPECT_EQ(edit->end, caret.offset);
    EXPECT_EQ(edit->text, QStringLiteral("prompt")); // index clamped to the last
    session.show(QuilletCompletion{"p", {{"proxy"}}}, 1);
    EXPECT_FALSE(session.accept(0, caret, QStringLiteral("  "), true));
}

TEST(Snippets, Expansion) {
    struct Case {
        const char *body;
        const char *indentation;
        const char *text;
        std::vector<SnippetStop> stops;
    };
    // Stops are listed in the order they are visited: by number, with $0 last, or the end of the
    // text if the body has no $0. So "$2-$1-${3}" visits 1 before 0. A repeated number keeps its
    // first place only, though the default of a later one is still inserted. Malformed forms stay
    // as plain text, and an unclosed default runs to the end. An emoji counts as one.
    const Case cases[] = {
        {"key: ${1:value}$0", "    ", "key: value", {{5, 10}, {10, 10}}},
        {"a:\n\tb", "  ", "a:\n    b", {{8, 8}}},
        {"\\$1", "", "$1", {{2, 2}}},
        {"$2-$1-${3}", "", "--", {{1, 1}, {0, 0}, {2, 2}, {2, 2}}},
        {"${1:x ${2:y}} $1 ${1:z}", "", "x y  z", {{0, 3}, {2, 3}, {6, 6}}},
        {"$ ${x} ${1a} \\q \\}", "", "$ ${x} ${1a} \\q }", {{17, 17}}},
        {"${1:open", "", "open", {{0, 4}, {4, 4}}},
        {"😀$1", "", "😀", {{1, 1}, {1, 1}}},
        {"f($0)", "", "f()", {{2, 2}}},
    };
    for (const Case &c : cases) {
        // The indentation is added after each line break and the last argument replaces a tab, so
        // "\n\tb" gets 2 + 2 = 4 blanks.
        const SnippetExpansion expansion =
            SnippetExpansion::expand(QString::fromUtf8(c.body), QString::fromUtf8(c.indentation), QStringLiteral("  "));
        EXPECT_EQ(expansion.text, QString::fromUtf8(c.text)) << c.body;
        EXPECT_EQ(expansion.stops, c.stops) << c.body;
    }
}

TEST(Snippets, WalkingTheStops) {
    // "key: ${1:value}$0" inserted at 4 on a line indented by four blanks.
    const CompletionEdit edit =
        snippetEdit({QStringLiteral("key: ${1:value}$0")}, 4, 4, QStringLiteral("    "), QStringLiteral("  "));
    EXPECT_EQ(edit.text, QStringLiteral("key: value"));
    // The stops are shifted by the place of insertion, 4 + 5 = 9 and 4 + 10 = 14, and the first
    // becomes the selection.
    EXPECT_EQ(edit.selection, (SnippetStop{9, 14}));
    SnippetSession session;
    session.start(edit.snippetStops);
    ASSERT_TRUE(session.isActive());
    // Typing "xy" over the selected default keeps the final stop behind it.
    session.trackEdit(9, 5, 2);
    // The edit at 9 removed 5 and inserted 2, so the first stop now ends at 11 and the final one
    // moves from 14 to 11.
    EXPECT_EQ(session.stops(), (std::vector<SnippetStop>{{9, 11}, {11, 11}}));
    // The caret at 11 touches the end of the current stop and still counts as inside. Arriving at
    // the final stop ends the session.
    EXPECT_EQ(session.move(1, 11, 11), (SnippetStop{11, 11}));
    EXPECT_FALSE(session.isActive());

    // A body without stops places the caret at its end and starts nothing.
    const CompletionEdit plain = snippetEdit({QStringLiteral("mode: ")}, 0, 2, QString(), QStringLiteral("  "));
    EXPECT_EQ(plain.selection, (SnippetStop{6, 6}));
    session.start(plain.snippetStops);
    EXPECT_FALSE(session.isActive());

    // Leaving the stop, then Tab: the snippet ends and Tab indents instead.
    session.start({{0, 1}, {3, 4}, {6, 6}});
    // The caret at 5 is outside the current stop, 0 to 1.
    EXPECT_FALSE(session.move(1, 5, 5));
    EXPECT_FALSE(session.isActive());
    // An edit outside the current stop ends it too; Shift+Tab stays at the first.
    session.start({{0, 1}, {3, 4}, {6, 6}});
    // Moving back from the first stop returns that stop again, and the session stays active for
    // the edit below.
    EXPECT_EQ(session.move(-1, 0, 1), (SnippetStop{0, 1}));
    // An insertion at 3 lies in the second stop, while the first is still the current one.
    session.trackEdit(3, 0, 1);
    EXPECT_FALSE(session.isActive());
}
