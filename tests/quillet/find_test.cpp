// Find and replace: literal and pattern search, the counter, wrapping
// next/previous, matches following edits (dropped at once, the touched
// lines searched again), the 300 ms pattern re-search, replace and
// replace-all as one undo step, the background search of large documents,
// and a catastrophic pattern that ends as "None" within the budget.
#include "quillet/find_controller.h"
#include "quillet_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace quillet;
using veltrin::test::await;

namespace {

class Find : public test::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        find = std::make_unique<FindController>(*controller);
    }
    void TearDown() override {
        find.reset();
        EditorFixture::TearDown();
    }
    std::vector<qint32> pairs(std::initializer_list<qint32> list) { return list; }
    QString counter() const { return find->counterText(QStringLiteral("None")); }
    bool waitFor(const std::function<bool()> &done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    std::unique_ptr<FindController> find;
};

} // namespace

TEST_F(Find, LiteralAndPatternSearchWithTheCounter) {
    load(QStringLiteral("a.b axb\nA.B a.b"));
    find->show();
    find->find(QStringLiteral("a.b"));
    EXPECT_EQ(find->matches(), pairs({0, 3, 8, 11, 12, 15}));
    EXPECT_EQ(counter(), QStringLiteral("1/3"));
    // The caret went to the first match at or after it.
    EXPECT_EQ(controller->selection(), Selection::collapsed(0));
    EXPECT_EQ(controller->searchHighlights().size(), 3);
    EXPECT_TRUE(controller->searchHighlights()[0].isCurrent);
    find->setCaseSensitive(true);
    EXPECT_EQ(find->matches(), pairs({0, 3, 12, 15}));
    find->setRegex(true);
    EXPECT_EQ(find->matches(), pairs({0, 3, 4, 7, 12, 15}));
    // Wrapping both ways.
    find->previous();
    EXPECT_EQ(counter(), QStringLiteral("3/3"));
    find->next();
    EXPECT_EQ(counter(), QStringLiteral("1/3"));
    // With the caret after the last match the first is current.
    caretAt(16);
    find->find(QStringLiteral("a.b"), false);
    EXPECT_EQ(find->currentMatchIndex(), 0);
    // Nothing and an invalid pattern: "None".
    find->find(QStringLiteral("zzz"));
    EXPECT_EQ(counter(), QStringLiteral("None"));
    find->find(QStringLiteral("(unclosed"));
    EXPECT_EQ(counter(), QStringLiteral("None"));
    find->find(QString());
    EXPECT_EQ(find->currentMatchIndex(), -1);
    EXPECT_TRUE(controller->searchHighlights().empty());
}

TEST_F(Find, SeventeenMatchesCountThreeOfSeventeen) {
    QStringList lines;
    for (int i = 0; i < 17; ++i)
        lines << QStringLiteral("key: value");
    load(lines.join(u'\n'));
    caretAt(controller->getLineStartOffset(2) + 3);
    find->show();
    find->find(QStringLiteral("value"));
    EXPECT_EQ(counter(), QStringLiteral("3/17"));
}

TEST_F(Find, MatchesFollowEdits) {
    load(QStringLiteral("foo bar\nfoo\nbaz foo"));
    find->show();
    find->find(QStringLiteral("foo"), false);
    ASSERT_EQ(find->matchCount(), 3);
    // Typing inside a match drops it, the line still holds none.
    controller->replaceRange(1, 1, QStringLiteral("x"));
    EXPECT_EQ(find->matches(), pairs({9, 12, 17, 20}));
    // Typing that makes a new match on the edited line finds it.
    controller->replaceRange(0, 2, QStringLiteral("f"));
    EXPECT_EQ(find->matches(), pairs({0, 3, 8, 11, 16, 19}));
    // Inserting lines above shifts the rest.
    controller->replaceRange(0, 0, QStringLiteral("\n\n"));
    EXPECT_EQ(find->matches(), pairs({2, 5, 10, 13, 18, 21}));
    // An inactive panel tracks nothing.
    find->hide();
    EXPECT_EQ(find->matchCount(), 0);
}

TEST_F(Find, APatternMatchAcrossLinesAppearsAfterTheResearch) {
    load(QStringLiteral("one\ntwo\nthree"));
    find->show();
    find->setRegex(true);
    find->find(QStringLiteral("x\\nt"), false);
    EXPECT_EQ(find->matchCount(), 0);
    // The edit on line 0 makes "x\nt" with line 1: the partial search of
    // line 0 alone cannot see it.
    controller->replaceRange(3, 3, QStringLiteral("x"));
    EXPECT_EQ(find->matchCount(), 0);
    ASSERT_TRUE(find->researchPending());
    find->fireResearchTimer();
    EXPECT_EQ(find->matches(), pairs({3, 6}));
}

TEST_F(Find, ReplaceAndReplaceAllAreOneUndoStepEach) {
    load(QStringLiteral("cat cat\ncat"));
    find->show();
    find->find(QStringLiteral("cat"));
    find->replacement = QStringLiteral("dog\r\n");
    find->replace();
    EXPECT_EQ(controller->text(), QStringLiteral("dog\n cat\ncat"));
    EXPECT_EQ(find->matchCount(), 2);
    find->replacement = QStringLiteral("cow");
    EXPECT_EQ(await(find->replaceAll()), FindController::ReplaceAllOutcome::replaced);
    EXPECT_EQ(controller->text(), QStringLiteral("dog\n cow\ncow"));
    EXPECT_EQ(find->matchCount(), 0);
    history.undo();
    EXPECT_EQ(controller->text(), QStringLiteral("dog\n cat\ncat"));
    // An empty match by an empty text moves on; by a text it is not
    // selected again.
    find->setRegex(true);
    caretAt(0);
    find->find(QStringLiteral("$"));
    ASSERT_EQ(find->matchCount(), 3);
    find->replacement = QString();
    find->replace();
    EXPECT_EQ(find->currentMatchIndex(), 1);
    find->replacement = QStringLiteral("!");
    find->replace();
    EXPECT_EQ(controller->text(), QStringLiteral("dog\n cat!\ncat"));
    EXPECT_EQ(find->currentMatchIndex(), 2);
}

TEST_F(Find, LargeDocumentsAreSearchedAndReplacedInTheBackground) {
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("item-%1: needle\n").arg(i);
    load(text);
    ASSERT_GE(controller->length(), FindController::kBackgroundScalars);
    find->show();
    find->find(QStringLiteral("needle"), false);
    EXPECT_EQ(find->matchCount(), 0);
    // A superseding query: only its result shows.
    find->find(QStringLiteral("item-1999:"), false);
    ASSERT_TRUE(waitFor([&] { return !find->backgroundSearchRunning(); }));
    EXPECT_EQ(find->matchCount(), 1);
    find->find(QStringLiteral("needle"), false);
    ASSERT_TRUE(waitFor([&] { return find->matchCount() == 20000; }));
    find->replacement = QStringLiteral("pin");
    EXPECT_EQ(await(find->replaceAll()), FindController::ReplaceAllOutcome::replaced);
    EXPECT_TRUE(controller->text().startsWith(QStringLiteral("item-0: pin\nitem-1: pin\n")));
    EXPECT_FALSE(controller->text().contains(QStringLiteral("needle")));
    // Typing while the replacement is prepared voids that run; the one
    // retry replaces over the typed text.
    find->find(QStringLiteral("pin"), false);
    ASSERT_TRUE(waitFor([&] { return find->matchCount() == 20000; }));
    find->replacement = QStringLiteral("nail");
    QCoro::Task<FindController::ReplaceAllOutcome> replacing = find->replaceAll();
    controller->replaceRange(0, 0, QStringLiteral("typed "));
    EXPECT_EQ(await(std::move(replacing)), FindController::ReplaceAllOutcome::replaced);
    EXPECT_TRUE(controller->text().startsWith(QStringLiteral("typed item-0: nail\n")));
}

TEST_F(Find, ACatastrophicPatternEndsAsNoneWithinTheBudget) {
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString(40, u'a') + u'!';
    load(lines.join(u'\n'));
    find->show();
    find->setRegex(true);
    QElapsedTimer timer;
    timer.start();
    find->find(QStringLiteral("^(\\w+\\s?)*$"), false);
    EXPECT_LT(timer.elapsed(), FindController::kScanBudgetMs + 1000);
    EXPECT_EQ(counter(), QStringLiteral("None"));
    const SearchResult direct = searchText(QString(30, u'x') + u'y', QStringLiteral("(x+x+)+z"), true);
    EXPECT_TRUE(direct.matches.empty());
}
