// Text measuring behind the one cache: sizes, overflow answers and line
// heights equal what QTextLayout gives for the same font, text scale and
// wrap width (never hard-coded pixels); list row heights from the type
// scale, at least 56; the theme's instance read from QML.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/measure.h"
#include "veltrin/ui/theme.h"
#include "veltrin/ui/typography.h"

#include <QTextLayout>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

struct Laid {
    double width = 0;
    double height = 0;
    int lines = 0;
};

// What QTextLayout gives for `text` in the slot's font at `scale`, lines
// the slot's height apart or the font's own line when taller.
Laid laidOut(const QString &text, AppTextStyle slot, double scale, double wrapWidth = 0, int maxLines = 0) {
    TextStyle base;
    base.family = QStringLiteral("DejaVu Sans");
    const TextStyle style = typography::scaled(typography::apply(base, slot), scale);
    QTextLayout layout(text, style.font());
    QTextOption option;
    option.setWrapMode(wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    Laid out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (wrapWidth > 0) {
            line.setLineWidth(wrapWidth);
        }
        if (maxLines > 0 && out.lines == maxLines) {
            out.lines = maxLines + 1;
            break;
        }
        out.height += std::max(style.lineHeightPx(), line.height());
        ++out.lines;
    }
    layout.endLayout();
    for (int i = 0; i < std::min(out.lines, layout.lineCount()); ++i) {
        out.width = std::max(out.width, layout.lineAt(i).naturalTextWidth());
    }
    return out;
}

MeasureInputs inputsAt(double scale) { return {scale, QStringLiteral("DejaVu Sans"), {}, {QStringLiteral("en")}}; }

} // namespace

TEST(Measure, SizesAndOverflowAsQTextLayoutLaysOut) {
    const QString sentence = QStringLiteral("Rule providers refresh every day at noon");
    struct Case {
        double scale;
        AppTextStyle slot;
        double wrapWidth;
        int maxLines;
    };
    const Case cases[] = {
        {0.8, AppTextStyle::body, 120, 1},       {1.0, AppTextStyle::body, 120, 2},
        {1.0, AppTextStyle::headline, 200, 1},   {1.4, AppTextStyle::footnote, 90, 3},
        {1.4, AppTextStyle::largeTitle, 200, 2}, {1.0, AppTextStyle::caption2, 60, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " slot " << int(c.slot) << " width " << c.wrapWidth);
        Measure measure;
        measure.setInputs(inputsAt(c.scale));
        const MeasureKey key{sentence, measure.styleOf(c.slot), c.maxLines};
        const Laid whole = laidOut(sentence, c.slot, c.scale, 0, c.maxLines);
        EXPECT_DOUBLE_EQ(measure.computeTextSize(key).width(), whole.width);
        EXPECT_DOUBLE_EQ(measure.computeTextSize(key).height(), whole.height);
        const Laid wrapped = laidOut(sentence, c.slot, c.scale, c.wrapWidth, c.maxLines);
        EXPECT_EQ(measure.computeTextIsOverflow(key, c.wrapWidth), c.maxLines > 0 && wrapped.lines > c.maxLines);
        // Every case is chosen so that the answer is not trivially false.
        if (c.maxLines == 1) {
            EXPECT_TRUE(measure.computeTextIsOverflow(key, c.wrapWidth));
        }
        // The size ignores the width: one size entry, two overflow entries.
        measure.computeTextIsOverflow(key, 10000);
        EXPECT_EQ(measure.sizeCount(), 1);
        EXPECT_EQ(measure.overflowCount(), 2);
        EXPECT_FALSE(measure.computeTextIsOverflow(key, 10000));
    }
}

TEST(Measure, LineAndRowHeightsFromTheTypeScale) {
    for (const double scale : {0.8, 1.0, 1.4}) {
        SCOPED_TRACE(scale);
        Measure measure;
        measure.setInputs(inputsAt(scale));
        const double body = laidOut(QStringLiteral("X"), AppTextStyle::body, scale).height;
        const double subheadline = laidOut(QStringLiteral("X"), AppTextStyle::subheadline, scale).height;
        const double headline = laidOut(QStringLiteral("X"), AppTextStyle::headline, scale).height;
        EXPECT_DOUBLE_EQ(measure.listTitleHeight(), body);
        EXPECT_DOUBLE_EQ(measure.listSubtitleHeight(), subheadline);
        EXPECT_DOUBLE_EQ(measure.cardHeaderHeight(), headline);
        EXPECT_DOUBLE_EQ(measure.listRowHeight(), std::max(56.0, body + 20));
        EXPECT_DOUBLE_EQ(measure.listTwoLineRowHeight(), std::max(56.0, body + subheadline + 20));
        EXPECT_EQ(measure.lineHeightCount(), 3);
    }
    // The one-line row keeps 56 at every scale; the two-line row grows past
    // it at the largest.
    Measure large;
    large.setInputs(inputsAt(1.4));
    EXPECT_EQ(large.listRowHeight(), 56);
    EXPECT_GT(large.listTwoLineRowHeight(), 56);
}

TEST(Measure, TheThemesInstanceAnswersInQml) {
    Theme theme(nullptr);
    Theme::install(&theme);
    theme.setAnimationsAllowed(false);
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    property real row: Theme.measure.listTwoLineRowHeight
    property size title: Theme.measure.textSizeOf("Profiles", AppText.Title1)
    property bool cut: Theme.measure.textOverflowsAt("Profiles and more profiles", AppText.Body, 20)
}
)");
    ASSERT_TRUE(root);
    Measure *measure = theme.measure();
    EXPECT_EQ(root->property("row").toDouble(), measure->listTwoLineRowHeight());
    EXPECT_EQ(root->property("title").toSizeF(),
              measure->computeTextSize({QStringLiteral("Profiles"), measure->styleOf(AppTextStyle::title1)}));
    EXPECT_TRUE(root->property("cut").toBool());
    Theme::install(nullptr);
}
