#include "veltrin/ui/measure.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

namespace veltrin {

namespace {

// The stored value, else the computed one; a full map is emptied before it
// takes a new entry.
template <typename Value>
Value cached(QHash<MeasureKey, Value> &map, const MeasureKey &key, const std::function<Value()> &compute) {
    if (const auto found = map.constFind(key); found != map.cend()) {
        return *found;
    }
    if (map.size() >= Measure::kCapacity) {
        map.clear();
    }
    const Value value = compute();
    map.insert(key, value);
    return value;
}

// Lays `text` out as a Text in `style` does: lines `style`'s line height
// apart but never less than the font's own line, wrapped at `maxWidth`
// (none when not above 0) in `direction`, counting up to `maxLines` (0: any
// number; one more line is laid out to see whether the limit is exceeded).
TextMeasure layOut(const QString &source, const TextStyle &style, Qt::LayoutDirection direction, double maxWidth,
                   int maxLines) {
    QString text = source;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = style.font();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(maxWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    TextMeasure out;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (maxWidth > 0) {
            line.setLineWidth(maxWidth);
        }
        if (maxLines > 0 && out.lineCount == maxLines) {
            out.exceedsMaxLines = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += std::max(style.lineHeightPx(), line.height());
        ++out.lineCount;
    }
    layout.endLayout();
    double width = 0;
    for (int i = 0; i < out.lineCount; ++i) {
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    }
    out.size = QSizeF(width, y);
    out.intrinsicWidth = QFontMetricsF(font).horizontalAdvance(text);
    return out;
}

} // namespace

size_t qHash(const MeasureKey &key, size_t seed) {
    // The colour takes no part in measuring and is left out (equal keys
    // still hash equally).
    const TextStyle &s = key.style;
    return qHashMulti(seed, key.text, s.size.value_or(-1), s.height.value_or(-1), s.weight.value_or(-1),
                      s.letterSpacing.value_or(-1), s.family, s.fallback, key.maxLines, int(key.direction),
                      key.maxWidth.value_or(-1));
}

void Measure::setInputs(const MeasureInputs &inputs) {
    if (inputs == inputs_) {
        return;
    }
    inputs_ = inputs;
    sizes_.clear();
    overflows_.clear();
    lineHeights_.clear();
    ++generation_;
    emit invalidated();
}

QSizeF Measure::textSize(const MeasureKey &key, const std::function<QSizeF()> &compute) {
    return cached(sizes_, key, compute);
}

bool Measure::textOverflows(const MeasureKey &key, const std::function<bool()> &compute) {
    return cached(overflows_, key, compute);
}

TextStyle Measure::styleOf(AppTextStyle slot, bool emphasized) const {
    TextStyle base;
    base.family = inputs_.fontFamily;
    base.fallback = inputs_.fontFallback;
    return typography::apply(base, slot, emphasized);
}

QSizeF Measure::computeTextSize(MeasureKey key) {
    key.maxWidth.reset();
    return textSize(key, [&] {
        return layOut(key.text, typography::scaled(key.style, textScale()), key.direction, 0, key.maxLines).size;
    });
}

bool Measure::computeTextIsOverflow(MeasureKey key, double maxWidth) {
    key.maxWidth = maxWidth;
    return textOverflows(key, [&] {
        return layOut(key.text, typography::scaled(key.style, textScale()), key.direction, maxWidth, key.maxLines)
            .exceedsMaxLines;
    });
}

double Measure::textHeight(AppTextStyle slot) {
    return lineHeight(slot, [&] { return computeTextSize({QStringLiteral("X"), styleOf(slot)}).height(); });
}

QSizeF Measure::textSizeOf(const QString &text, int slot, bool emphasized, int maxLines, bool rightToLeft) {
    return computeTextSize(
        {text, styleOf(AppTextStyle(slot), emphasized), maxLines, rightToLeft ? Qt::RightToLeft : Qt::LeftToRight});
}

bool Measure::textOverflowsAt(const QString &text, int slot, double maxWidth, int maxLines, bool emphasized) {
    return computeTextIsOverflow({text, styleOf(AppTextStyle(slot), emphasized), maxLines}, maxWidth);
}

double Measure::lineHeight(AppTextStyle slot, const std::function<double()> &compute) {
    if (const auto found = lineHeights_.constFind(int(slot)); found != lineHeights_.cend()) {
        return *found;
    }
    const double value = compute();
    lineHeights_.insert(int(slot), value);
    return value;
}

} // namespace veltrin
