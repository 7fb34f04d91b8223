// The render item in a real window: golden images of a YAML document with
// a selection, search matches, the gutter and guides in a light and a dark
// theme, and what a caret blink or a selection change costs in text
// textures.
#include "code_view_fixture.h"
#include "quillet/code_area/code_field_item.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/animation_clock.h"

#include <QHashSeed>
#include <QInputMethodEvent>

using namespace quillet;
using quillet::test::CodeViewFixture;

namespace {

constexpr int kTolerance = 8;

// Builds 40 lines. The 11 fixed ones are followed by groups of three until there are at least 33,
// which takes eight groups and gives 35; six closing lines make 41. The golden images and the
// height check depend on this count.
QString yamlDocument() {
    QStringList lines;
    lines << "# A profile's configuration"
          << "mixed-port: 7890"
          << "allow-lan: false"
          << "mode: rule"
          << "log-level: info"
          << "dns:"
          << "  enable: true"
          << "  nameserver:"
          << "    - 223.5.5.5"
          << "    - \"https://dns.example/dns-query\""
          << "proxies:";
    for (int i = 0; lines.size() < 33; ++i) {
        lines << QStringLiteral("  - name: \"node-%1\"").arg(i) << QStringLiteral("    type: ss")
              << QStringLiteral("    port: %1").arg(8000 + i);
    }
    lines << "proxy-groups:"
          << "  - {name: auto, type: url-test, proxies: [node-0, node-1]}"
          << "rules:"
          << "  - DOMAIN-SUFFIX,example.com,auto"
          << "  - MATCH,DIRECT # the rest"
          << "";
    // Removes the second-last line while there are too many, so the empty last line stays. From 41
    // lines this runs once and takes out the "MATCH" rule.
    while (lines.size() > 40)
        lines.removeAt(lines.size() - 2);
    return lines.join(u'\n');
}

// Maps token class names to styles. The "root" entry must have a background colour, because show()
// reads it without a check to choose the selection colour.
EditorTheme lightTheme() {
    // Six-digit colours are enough, as fromRgb() ignores the alpha part and gives an opaque
    // colour. Without a weight the style leaves it unset; only "literal" passes one.
    auto style = [](QRgb color, std::optional<int> weight = {}) {
        TextStyle s;
        s.color = QColor::fromRgb(color);
        s.fontWeight = weight;
        return s;
    };
    EditorTheme theme;
    TextStyle root = style(0x24292E);
    root.backgroundColor = QColor(0xFFFFFF);
    theme.insert("root", root);
    theme.insert("attr", style(0x005CC5));
    theme.insert("string", style(0x032F62));
    theme.insert("number", style(0x005CC5));
    theme.insert("literal", style(0xD73A49, QFont::Bold));
    theme.insert("comment", style(0x6A737D));
    theme.insert("bullet", style(0xE36209));
    theme.insert("punctuation", style(0x6F42C1));
    return theme;
}

// Has the same keys as the light theme, so both images colour the same tokens. No weight is set
// here, so literals stand out by colour alone.
EditorTheme darkTheme() {
    auto style = [](QRgb color) {
        TextStyle s;
        s.color = QColor::fromRgb(color);
        return s;
    };
    EditorTheme theme;
    TextStyle root = style(0xE1E4E8);
    root.backgroundColor = QColor(0x1F2428);
    theme.insert("root", root);
    theme.insert("attr", style(0x79B8FF));
    theme.insert("string", style(0x9ECBFF));
    theme.insert("number", style(0x79B8FF));
    theme.insert("literal", style(0xF97583));
    theme.insert("comment", style(0x959DA5));
    theme.insert("bullet", style(0xFFAB70));
    theme.insert("punctuation", style(0xB392F0));
    return theme;
}

} // namespace

// The golden and repaint tests use show() with the styled YAML document; the tests about extents,
// jumps, wrapping and the cache load plain text into a bare field instead.
class CodeFieldView : public CodeViewFixture {
protected:
    // Returns null if the QML root is not a CodeFieldItem. The controller is attached before the
    // language, theme and highlights are set, and the selection is placed last, so a test starts
    // from a fully dressed field.
    CodeFieldItem *show(veltrin::test::ViewHarness &harness, const EditorTheme &theme) {
        QQuickItem *root = harness.load("import QtQuick\nimport Quillet.CodeArea\nCodeField { anchors.fill: parent }");
        auto *field = qobject_cast<CodeFieldItem *>(root);
        if (!field)
            return nullptr;
        QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(yamlDocument()));
        controller->load(doc);
        doc.dispose();
        field->setController(controller.get());
        // The size of 13 is part of the expected total height in the golden test.
        field->setTextStyle(quillet::test::editorTextStyle(13));
        field->setEditorTheme(theme);
        field->setLanguage(Language::yaml);
        field->setInnerPadding(EdgeInsets{4, 4, 4, 4});
        CodeSelectionStyle selection;
        // A white background has lightness 255 and takes the first colour; 0x1F2428 has about 35
        // and takes the second, which is more opaque.
        selection.selectionColor = theme["root"].backgroundColor->lightness() > 128 ? QColor(0x33, 0x99, 0xFF, 0x55)
                                                                                    : QColor(0x44, 0x88, 0xFF, 0x77);
        field->setSelectionStyle(selection);
        // A selection from the middle of line 8 to the start of line 11,
        // the matches of "node" in lines 12 to 16, the caret's block open.
        const qint64 from = controller->getLineStartOffset(7) + 4;
        // Lines count from zero, so the selection starts after "  na" in the nameserver line and
        // ends in front of "proxies:", taking in two full lines and their breaks.
        const qint64 to = controller->getLineStartOffset(10);
        controller->setSelection(Selection{from, to});
        controller->notifyListeners();
        std::vector<SearchHighlight> matches;
        const QString text = yamlDocument();
        // Collects the first five hits, which are the names node-0 to node-4. The flag is worked
        // out before the push, so it is true for the first hit alone. The offsets fit because the
        // text comes from the same function that filled the controller.
        for (qsizetype at = text.indexOf("node"); at >= 0 && matches.size() < 5; at = text.indexOf("node", at + 1))
            matches.push_back({at, at + 4, matches.empty()});
        field->setSearchHighlights(matches);
        return field;
    }
};

TEST_F(CodeFieldView, YamlInLightAndDarkThemes) {
    // Fixes Qt's hash seed so that anything following hash order comes out the same on each run,
    // which an image comparison needs.
    QHashSeed::setDeterministicGlobalSeed();
    for (const auto &[name, theme] : {std::pair{QStringLiteral("code-field-yaml-light"), lightTheme()},
                                      std::pair{QStringLiteral("code-field-yaml-dark"), darkTheme()}}) {
        veltrin::test::ViewHarness harness(QSize(420, 700));
        CodeFieldItem *field = show(harness, theme);
        ASSERT_TRUE(field);
        // The skip leaves the whole test, so under software rendering neither theme is compared.
        if (harness.softwareRendering())
            GTEST_SKIP() << "geometry nodes need a display";
        // Background highlighting may land a frame later.
        ASSERT_TRUE(harness.waitFor([&] { return !field->renderer()->highlighter().warmUpPending(); }));
        harness.grab();
        EXPECT_TRUE(veltrin::test::matchesGoldenIn(veltrin::test::testPath(ORBELITH_QUILLET_GOLDEN), harness.grab(),
                                                   name, kTolerance));
        // 40 lines of size 13 at a line height of 1.2 make 624 pixels. With 8 of padding that is
        // still below the window's 700, which is why the content height reports the viewport.
        EXPECT_NEAR(field->renderer()->lines().totalHeight(), 40 * 13 * 1.2, 0.01);
        EXPECT_EQ(field->contentHeight(), 700); // at least the viewport
    }
}

TEST_F(CodeFieldView, TheCompositionIsDrawnAtTheCaretWithTheInputMethodsFormats) {
    QHashSeed::setDeterministicGlobalSeed();
    // Done before the harness creates its window, so that animations follow the clock which is
    // held still further down.
    ASSERT_TRUE(veltrin::ClockAnimationDriver::install());
    veltrin::test::ViewHarness harness(QSize(420, 120));
    CodeFieldItem *field = show(harness, lightTheme());
    ASSERT_TRUE(field);
    if (harness.softwareRendering())
        GTEST_SKIP() << "geometry nodes need a display";
    // The caret's blink holds still: its clock does not move.
    veltrin::AnimationClock::of(harness.window())->setTimeSourceForTesting([] { return 1000.0; });
    field->forceActiveFocus();
    ASSERT_TRUE(harness.waitFor([&] { return !field->renderer()->highlighter().warmUpPending(); }));
    const qint64 at = controller->getLineStartOffset(3) + 6; // "mode: |rule"
    controller->setSelection(Selection::collapsed(at));
    controller->notifyListeners();
    const QString before = controller->text();
    // Composing "にほん" with the caret after its second character; the
    // input method marks the first two as its current segment.
    QTextCharFormat segment;
    segment.setBackground(QColor(0xFFE08A));
    // For the cursor attribute the start is the caret's place inside the composing text and a
    // length other than 0 makes it visible. The format covers two characters from 0.
    const QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, 2, 1},
                                                         {QInputMethodEvent::TextFormat, 0, 2, segment}};
    QInputMethodEvent preedit(QStringLiteral("にほん"), attributes);
    QCoreApplication::sendEvent(field, &preedit);
    harness.grab();
    EXPECT_EQ(controller->text(), before); // the composing text stays out of the document
    CodeRenderer &r = *field->renderer();
    EXPECT_GT(r.compositionCaretX(), 0);
    // The caret stands behind two of three characters, so its distance from the start must lie
    // strictly between nothing and the full width.
    EXPECT_LT(r.compositionCaretX(), r.compositionWidth());
    // The input method's caret stands inside the composing text.
    EXPECT_NEAR(field->inputMethodQuery(Qt::ImCursorRectangle).toRectF().x(),
                r.toView(r.caretInfo().offset).x() + r.compositionCaretX(), 0.01);
    EXPECT_TRUE(veltrin::test::matchesGoldenIn(veltrin::test::testPath(ORBELITH_QUILLET_GOLDEN), harness.grab(),
                                               QStringLiteral("code-field-composition"), kTolerance));
    // The commit puts the text in the document and ends the overlay.
    QInputMethodEvent commit;
    // The event has no composing text of its own, which ends the composition. The committed string
    // is two characters long and differs from what was composed, so the check below can't pass on
    // leftovers.
    commit.setCommitString(QStringLiteral("日本"));
    QCoreApplication::sendEvent(field, &commit);
    harness.grab();
    EXPECT_EQ(controller->documentSubstring(at, at + 2), QStringLiteral("日本"));
    EXPECT_EQ(r.compositionWidth(), 0);
}

TEST_F(CodeFieldView, CaretBlinkAndSelectionChangesUploadNoText) {
    veltrin::test::ViewHarness harness(QSize(420, 300));
    CodeFieldItem *field = show(harness, lightTheme());
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    harness.grab();
    // Both counters are running totals, so an equal value later means that nothing was rasterised
    // in between.
    const quint64 tiles = field->stats().rasterisedTiles;
    const quint64 rows = field->stats().rasterisedRows;
    // Without this check the comparisons below would also hold for a field that never drew any
    // text.
    EXPECT_GT(rows, 0u);
    // Covers a hidden caret, a full one and two steps of the fade, with a frame drawn for each.
    for (qreal blink : {0.0, 1.0, 0.2, 0.9}) {
        field->setCaretBlink(blink);
        harness.grab();
    }
    EXPECT_EQ(field->stats().rasterisedTiles, tiles);
    // A new selection recolours line numbers, never a text row.
    controller->setSelection(Selection::collapsed(controller->getLineStartOffset(3) + 2));
    controller->notifyListeners();
    harness.grab();
    // Rows are compared here and not tiles, because the line numbers may be drawn anew in their
    // new colours.
    EXPECT_EQ(field->stats().rasterisedRows, rows);
    // Scrolling a page down rasterises only the rows that came into view;
    // scrolling back finds the first page's rows cached.
    field->setContentY(300);
    harness.grab();
    const quint64 afterScroll = field->stats().rasterisedRows;
    // The window is 300 high, so scrolling by 300 shows a new page and must raise the count;
    // otherwise the equal count after scrolling back would prove nothing.
    EXPECT_GT(afterScroll, rows);
    field->setContentY(0);
    harness.grab();
    EXPECT_EQ(field->stats().rasterisedRows, afterScroll);
}

TEST_F(CodeFieldView, ContentExtentsAndOffsetsAreEmulated) {
    veltrin::test::ViewHarness harness(QSize(200, 120));
    QQuickItem *root = harness.load("import QtQuick\nimport Quillet.CodeArea\nCodeField { anchors.fill: parent }");
    auto *field = qobject_cast<CodeFieldItem *>(root);
    ASSERT_TRUE(field);
    // One line of 300 characters is far wider than the 200 pixel window, while three lines are
    // lower than its 120 pixels, so only the horizontal direction can scroll.
    QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(QString(300, u'a') + "\nb\nc"));
    controller->load(doc);
    doc.dispose();
    field->setController(controller.get());
    field->setTextStyle(quillet::test::editorTextStyle());
    harness.grab();
    // The item stays as large as the viewport; the content is wider.
    EXPECT_EQ(field->width(), 200);
    EXPECT_GT(field->contentWidth(), 300 * advance());
    field->setContentX(1e9);
    // The huge value is cut to the last offset that still fills the viewport, which is the content
    // width less 200.
    EXPECT_EQ(field->contentX(), field->contentWidth() - 200);
    field->setContentY(50);
    EXPECT_EQ(field->contentY(), 0); // three lines fit
    // Points map to offsets through the scroll offset.
    const double x = field->renderer()->gutterWidth() + 10.5 * advance();
    field->setContentX(5 * advance());
    // The point is 10.5 columns into the text and scrolling has moved it 5 columns left in the
    // view. Adding the scroll back gives column 10, which is also the offset, as this is the first
    // line.
    EXPECT_EQ(field->textOffsetAt(QPointF(x - 5 * advance(), 5)), 10);
    EXPECT_EQ(field->inputMethodQuery(Qt::ImCursorRectangle).toRectF(), field->renderer()->caretRect());
}

TEST_F(CodeFieldView, AJumpCentresTheLineAndFlashesIt) {
    veltrin::test::ViewHarness harness(QSize(300, 200));
    QQuickItem *root = harness.load("import QtQuick\nimport Quillet.CodeArea\nCodeField { anchors.fill: parent }");
    auto *field = qobject_cast<CodeFieldItem *>(root);
    ASSERT_TRUE(field);
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines.append(QStringLiteral("line-%1: %1").arg(i));
    QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(lines.join(u'\n')));
    controller->load(doc);
    doc.dispose();
    field->setController(controller.get());
    field->setTextStyle(quillet::test::editorTextStyle());
    harness.grab();
    CodeRenderer &r = *field->renderer();
    const double target = r.lineTop(60) + r.lineHeight() / 2 - 100;
    field->scrollToLine(60);
    field->scrollToLine(500); // outside the document: nothing
    ASSERT_TRUE(harness.waitFor([&] { return r.flashLine == 60; }));
    EXPECT_NEAR(field->contentY(), target, 0.01);
    // The flash fades from 55 % to nothing and then ends.
    ASSERT_TRUE(harness.waitFor([&] {
        // A frame is drawn on each poll until the renderer no longer has a line to flash.
        harness.grab();
        return !r.flashLine;
    }));
    EXPECT_LE(r.flashOpacity, 0.0);
}

// The single line has 200 letters and no space, so wrapping has to break inside the word and the
// number of rows follows from the width alone.
TEST_F(CodeFieldView, ResizingReWrapsOnce150MsAfterTheLastWidth) {
    veltrin::test::ViewHarness harness(QSize(400, 200));
    QQuickItem *root = harness.load("import QtQuick\nimport Quillet.CodeArea\nCodeField { anchors.fill: parent }");
    auto *field = qobject_cast<CodeFieldItem *>(root);
    ASSERT_TRUE(field);
    QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(QString(200, u'a')));
    controller->load(doc);
    doc.dispose();
    field->setController(controller.get());
    field->setTextStyle(quillet::test::editorTextStyle());
    field->setLineWrap(true);
    harness.grab();
    CodeRenderer &r = *field->renderer();
    const double first = r.wrapWidth();
    // Text wraps in the window width less the gutter. The line count stays the same, so the gutter
    // can be subtracted again for the new width.
    EXPECT_NEAR(first, 400 - r.gutterWidth(), 1e-9);
    const int rows = r.paragraphFor(0)->rowCount();
    harness.window()->resize(250, 200);
    harness.grab();
    // A frame drawn right after the resize still uses the old width; the new one comes only when
    // the delay has passed.
    EXPECT_EQ(r.wrapWidth(), first); // not yet
    ASSERT_TRUE(harness.waitFor([&] { return r.wrapWidth() != first; }));
    EXPECT_NEAR(r.wrapWidth(), 250 - r.gutterWidth(), 1e-9);
    harness.grab();
    EXPECT_GT(r.paragraphFor(0)->rowCount(), rows);
    // The line index and the laid-out paragraph keep their own row counts, and scroll positions
    // would drift from the drawn text if they differed.
    EXPECT_EQ(r.lines().rows(0), r.paragraphFor(0)->rowCount());
}

TEST_F(CodeFieldView, TheTextureCacheKeepsItsBudgetAndEvictsRowsOutOfViewFirst) {
    veltrin::test::ViewHarness harness(QSize(300, 200));
    QQuickItem *root = harness.load("import QtQuick\nimport Quillet.CodeArea\nCodeField { anchors.fill: parent }");
    auto *field = qobject_cast<CodeFieldItem *>(root);
    ASSERT_TRUE(field);
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("line-%1: value").arg(i));
    QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(lines.join(u'\n')));
    controller->load(doc);
    doc.dispose();
    field->setController(controller.get());
    field->setTextStyle(quillet::test::editorTextStyle());
    harness.grab();
    // The first page's size is measured and used as the unit, so the limits do not depend on the
    // font or the screen scale.
    const qint64 onePage = field->stats().cacheBytes;
    ASSERT_GT(onePage, 0);
    // Room for about two pages.
    field->setTextureBudget(onePage * 2);
    // Each step moves by the full window height, so nearly all rows are new and the cache has to
    // give up old ones well before the ninth page.
    for (int page = 1; page < 10; ++page) {
        field->setContentY(page * 200.0);
        harness.grab();
        // Allows a quarter page above the budget, 2.25 pages in all, as the check is made right
        // after a frame has added its rows.
        EXPECT_LE(field->stats().cacheBytes, onePage * 2 + onePage / 4) << page;
    }
    // The page in view stays cached: painting it again rasterises nothing.
    const quint64 rows = field->stats().rasterisedRows;
    field->setCaretBlink(0);
    harness.grab();
    field->setContentY(field->contentY() - 1);
    harness.grab();
    // Moving by one pixel can bring at most one more row into view, so a larger rise would mean
    // that visible rows had been evicted.
    EXPECT_LE(field->stats().rasterisedRows, rows + 1);
}
