// Completion over a real controller and its native rope: the request reads
// the controller's lazy line view and its line-edit log, and an accepted
// item is applied through the controller's own replacement.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/completion/clash_completion.h"
#include "quillet/completion/completion_session.h"
#include "quillet/controller.h"
#include "quillet/text_offsets.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

class ControllerCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        if (!veltrin::isNimbrelLibInitialized())
            veltrin::test::await(veltrin::NimbrelLib::instance().init());
        controller = std::make_unique<QuilletController>();
    }

    void load(const QString &text) {
        QuilletDocument document = veltrin::test::await(QuilletDocument::fromText(text));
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
        out.column = TextOffsets(out.lineText).toUtf16Offset(out.offset - out.lineStart);
        out.version = c.version();
        out.lines = std::make_shared<ControllerLines>(c.lines());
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
    session.source = [source](const QuilletCompletionRequest &r) { return (*source)(r); };
    const CompletionCaret at = caret();
    session.show(session.complete(at), at.offset);
    ASSERT_TRUE(session.isShown());
    const std::optional<CompletionEdit> edit = session.accept(std::nullopt, at, controller->tabSpace(), false);
    ASSERT_TRUE(edit);
    controller->replaceRange(edit->start, edit->end, edit->text);
    controller->setSelection(Selection{edit->selection.start, edit->selection.end});
    EXPECT_EQ(controller->text(), QStringLiteral("log-level: info\nmode: "));
    EXPECT_EQ(controller->selection().extent, controller->length());
}

TEST_F(ControllerCompletion, NamesFollowTypingThroughTheEditLog) {
    load(QStringLiteral("proxy-groups:\n  - name: Auto\n    type: select\nrules:\n  - MATCH,Au"));
    ClashCompletionSource source(editorSchemaRoot(EditorSchema::config));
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
    controller->setSelection(Selection::collapsed(controller->length()));
    EXPECT_EQ(labels().value(0), QStringLiteral("Autoo"));
    EXPECT_EQ(source.nameReads(), 2);
}
