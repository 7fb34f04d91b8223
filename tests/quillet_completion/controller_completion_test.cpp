// Completion over a real controller and its native rope: the request reads
// the controller's lazy line view and its line-edit log, and an accepted
// item is applied through the controller's own replacement.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/completion/clash_completion.h"
#include "quillet/completion/editor_completion_source.h"
#include "quillet/completion_session.h"
#include "quillet/controller.h"
#include "quillet/text_offsets.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

class ControllerCompletion : public ::testing::Test {
protected:
    // The native library is initialised by whichever test runs first and then shared, while the
    // controller is new for each test.
    void SetUp() override {
        if (!veltrin::isNimbrelLibInitialized())
            veltrin::test::await(veltrin::NimbrelLib::instance().init());
        controller = std::make_unique<QuilletController>();
    }

    void load(const QString &text) {
        QuilletDocument document = veltrin::test::await(QuilletDocument::fromText(text));
        // The document is disposed only after the controller has loaded from it. The caret then
        // goes to the end of the text, because the tests type there.
        controller->load(document);
        document.dispose();
        controller->setSelection(Selection::collapsed(controller->length()));
    }

    // The caret as the controller's completion run describes it.
    CompletionCaret caret() const {
        const QuilletController &c = *controller;
        CompletionCaret out;
        out.offset = c.selection().extent;
        out.selectionEnd = out.offset;
        out.lineIndex = c.getLineAtOffset(out.offset);
        out.lineStart = c.getLineStartOffset(out.lineIndex);
        out.lineText = c.getLineText(out.lineIndex);
        // Controller offsets count code points, the column counts UTF-16 units. With one emoji
        // before the caret the difference of the offsets is 1 and the column is 2.
        out.column = TextOffsets(out.lineText).toUtf16Offset(out.offset - out.lineStart);
        out.version = c.version();
        out.lines = std::make_shared<ControllerLines>(c.lines());
        // The lambda refers to the controller itself through c, so a caret must not outlive the
        // controller. The version is copied, so the answer covers the edits up to the moment this
        // caret was taken, even if more follow.
        out.editedSince = [&c, version = out.version](qint64 since) { return c.linesEditedBetween(since, version); };
        return out;
    }

    std::unique_ptr<QuilletController> controller;
};

} // namespace

TEST_F(ControllerCompletion, AcceptedKeyIsAppliedByTheController) {
    load(QStringLiteral("log-level: info\nmo"));
    CompletionSession session;
    auto source = std::make_shared<ClashCompletionSource>(editorSchemaRoot(EditorSchema::config));
    // The callback shares ownership of the source, so copies of it ask the same object and keep it
    // alive.
    session.source = [source](const QuilletCompletionRequest &r) { return (*source)(r); };
    const CompletionCaret at = caret();
    session.show(session.complete(at), at.offset);
    ASSERT_TRUE(session.isShown());
    // Without an index the highlighted item is accepted, which right after show is the first one.
    // The last argument is the read-only flag.
    const std::optional<CompletionEdit> edit = session.accept(std::nullopt, at, controller->tabSpace(), false);
    ASSERT_TRUE(edit);
    // The text has to change before the selection does, since the edit's selection counts in the
    // new text: the line starts at 16 and "mode: " is 6 long, giving 22, while the old text ends
    // at 18.
    controller->replaceRange(edit->start, edit->end, edit->text);
    controller->setSelection(Selection{edit->selection.start, edit->selection.end});
    EXPECT_EQ(controller->text(), QStringLiteral("log-level: info\nmode: "));
    EXPECT_EQ(controller->selection().extent, controller->length());
}

TEST_F(ControllerCompletion, NamesFollowTypingThroughTheEditLog) {
    load(QStringLiteral("proxy-groups:\n  - name: Auto\n    type: select\nrules:\n  - MATCH,Au"));
    // One source serves the whole test, because the count of name reads it keeps across requests
    // is what the test checks.
    ClashCompletionSource source(editorSchemaRoot(EditorSchema::config));
    // Each call takes a fresh caret, so the request carries the controller's current version and
    // can ask which lines were edited since an earlier one.
    const auto labels = [&] {
        QStringList out;
        if (const auto answer = source(caret().request()))
            for (const auto &item : answer->items)
                out.append(item.label);
        return out;
    };
    EXPECT_EQ(labels().value(0), QStringLiteral("Auto"));
    EXPECT_EQ(source.nameReads(), 1);
    // Typing in the rules keeps the names.
    controller->typeText(QStringLiteral("t"));
    EXPECT_EQ(labels().value(0), QStringLiteral("Auto"));
    EXPECT_EQ(source.nameReads(), 1);
    // Renaming the group reads them again.
    const qint64 nameEnd = controller->getLineStartOffset(1) + 14;
    controller->setSelection(Selection::collapsed(nameEnd));
    controller->typeText(QStringLiteral("o"));
    // Names are asked for at the rule, so the caret has to return to the end, where "Aut" now
    // stands, before the next request.
    controller->setSelection(Selection::collapsed(controller->length()));
    EXPECT_EQ(labels().value(0), QStringLiteral("Autoo"));
    EXPECT_EQ(source.nameReads(), 2);
}

// The controller's own run: typing the start of a word opens the list once
// typing pauses; the list is the source's answer, or without a source the
// document's words as the native library extracts them.
namespace {

// No list and a list without items look the same in this result, so tests that care about the
// difference ask suggestions() itself.
QStringList shownLabels(const QuilletController &c) {
    QStringList out;
    if (c.suggestions())
        for (const QuilletSuggestion &item : *c.suggestions())
            out.append(item.label);
    return out;
}

// Waits for both conditions, since a run that has ended does not by itself mean that a list was
// opened.
bool waitForList(const QuilletController &c) {
    return veltrin::test::spinUntil([&] { return !c.completionPending() && c.suggestions().has_value(); });
}

} // namespace

TEST_F(ControllerCompletion, TypingOpensTheSourcesListAndEnterAcceptsIt) {
    load(QStringLiteral("log-level: info\n"));
    controller->setWordCompletionEnabled(true);
    controller->setCompletionSource(editorCompletionSource(Language::yaml, EditorSchema::config));
    int changes = 0;
    QObject::connect(controller.get(), &QuilletController::suggestionsChanged, [&] { ++changes; });
    controller->typeText(QStringLiteral("m"));
    controller->typeText(QStringLiteral("o"));
    // Right after typing the run is still waiting for the pause, so there must be no list yet.
    EXPECT_FALSE(controller->suggestions());
    ASSERT_TRUE(waitForList(*controller));
    EXPECT_EQ(shownLabels(*controller).value(0), QStringLiteral("mode"));
    EXPECT_EQ(controller->selectedSuggestion(), 0);
    // Two keys typed without a pause lead to one run and so to one signal, not to one for each
    // key.
    EXPECT_EQ(changes, 1);
    controller->acceptSuggestion();
    EXPECT_EQ(controller->text(), QStringLiteral("log-level: info\nmode: "));
    EXPECT_EQ(controller->selection(), Selection::collapsed(controller->length()));
    EXPECT_FALSE(controller->suggestions());
    // The edit of accepting starts no new list.
    veltrin::test::spinUntil([&] { return !controller->completionPending(); });
    // Had accepting scheduled another run, the wait above would have let it finish, so a list it
    // opened would be seen here.
    EXPECT_FALSE(controller->suggestions());
}

TEST_F(ControllerCompletion, WordsOfTheDocumentWithoutASource) {
    load(QStringLiteral("alpha alphabet al alps 9al\n"));
    controller->setWordCompletionEnabled(true);
    controller->typeText(QStringLiteral("a"));
    controller->typeText(QStringLiteral("l"));
    ASSERT_TRUE(waitForList(*controller));
    // All three labels begin with "al", so the shorter come first: 4, 5 and 8 units. The word "al"
    // is missing because it equals the typed text and has no snippet to add.
    EXPECT_EQ(shownLabels(*controller), (QStringList{"alps", "alpha", "alphabet"}));
    // Up from the first item wraps to the last; a caret move closes the list.
    controller->moveSuggestionSelection(-1);
    EXPECT_EQ(controller->selectedSuggestion(), 2);
    controller->pressLeftArrowKey();
    EXPECT_FALSE(controller->suggestions());
    // A prefix that starts with a digit opens nothing.
    controller->setSelection(Selection::collapsed(controller->length()));
    // The line break makes the digit the start of a new word, so the prefix becomes "9a". Without
    // it the digit would join the "al" before it, and "al9a" does start with a letter.
    controller->typeText(QStringLiteral("\n9"));
    controller->typeText(QStringLiteral("a"));
    veltrin::test::spinUntil([&] { return !controller->completionPending(); });
    EXPECT_FALSE(controller->suggestions());
}

TEST_F(ControllerCompletion, AcceptedSnippetWalksItsStopsThroughEdits) {
    load(QStringLiteral("    "));
    // The prefix is the text before the caret without its indentation, so accepting replaces "po"
    // and leaves the four blanks alone.
    controller->setCompletionSource([](const QuilletCompletionRequest &request) {
        return std::optional<QuilletCompletion>(
            {request.textBeforeCaret().trimmed(),
             {{QStringLiteral("port"), std::nullopt, QuilletSnippet{QStringLiteral("port: ${1:7890} ${2:x}$0")}}}});
    });
    controller->typeText(QStringLiteral("po"));
    ASSERT_TRUE(waitForList(*controller));
    controller->acceptSuggestion(0);
    EXPECT_EQ(controller->text(), QStringLiteral("    port: 7890 x"));
    // After 4 blanks, "port: " takes 6 units, so the first default covers 10 to 14. The second
    // follows after a blank, at 15 to 16.
    EXPECT_EQ(controller->selection(), (Selection{10, 14}));
    ASSERT_TRUE(controller->snippetActive());
    // Typing over the first stop keeps the second in place.
    controller->typeText(QStringLiteral("80"));
    EXPECT_TRUE(controller->nextSnippetStop());
    // Two characters replaced four, so the second stop moved back by two, from 15 to 16 to 13 to
    // 14.
    EXPECT_EQ(controller->selection(), (Selection{13, 14}));
    EXPECT_TRUE(controller->nextSnippetStop());
    EXPECT_EQ(controller->selection(), Selection::collapsed(14));
    // Reaching the final stop still counts as a move and returns true, but it ends the snippet, so
    // the next call returns false.
    EXPECT_FALSE(controller->snippetActive());
    EXPECT_FALSE(controller->nextSnippetStop());
}
