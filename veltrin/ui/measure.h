#pragma once

// The one cache of text measurements for the whole interface: laid-out
// sizes, overflow answers and one-line heights of the type scale's slots.
// The theme owns one instance (`Theme.measure`); its results hold for the
// theme's text scale, interface font (family and fallbacks) and locales,
// and the theme clears it whenever any of those changes, so nothing measured
// under an old scale, font or language is ever handed out. The text
// measuring itself (which fills the cache) lives with its callers; this is
// only where results are kept.

#include "veltrin/ui/typography.h"

#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <functional>
#include <optional>

namespace veltrin {

// What a measurement depends on besides the cache's own scale, font and
// locales: the text, its style, the line limit, the direction and (for
// overflow answers only) the width it must fit.
struct MeasureKey {
    QString text;
    TextStyle style;
    int maxLines = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    std::optional<double> maxWidth;
    bool operator==(const MeasureKey &) const = default;
};
size_t qHash(const MeasureKey &key, size_t seed = 0);

// The inputs every cached result was measured under.
struct MeasureInputs {
    double textScale = 1;
    QString fontFamily;
    QStringList fontFallback;
    QStringList locales;
    bool operator==(const MeasureInputs &) const = default;
};

class Measure : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Measure belongs to the theme")
    Q_PROPERTY(double textScale READ textScale NOTIFY invalidated)
    Q_PROPERTY(int generation READ generation NOTIFY invalidated)
    // One line of the list title, subtitle and card header styles; the
    // one- and two-line list row heights (at least 56).
    Q_PROPERTY(double listTitleHeight READ listTitleHeight NOTIFY invalidated)
    Q_PROPERTY(double listSubtitleHeight READ listSubtitleHeight NOTIFY invalidated)
    Q_PROPERTY(double cardHeaderHeight READ cardHeaderHeight NOTIFY invalidated)
    Q_PROPERTY(double listRowHeight READ listRowHeight NOTIFY invalidated)
    Q_PROPERTY(double listTwoLineRowHeight READ listTwoLineRowHeight NOTIFY invalidated)
public:
    static constexpr double kMinRowHeight = 56;
    static constexpr double kRowPadding = 20;

    // Each text cache is emptied as a whole when it is full and a new
    // result comes (no bookkeeping per entry).
    static constexpr qsizetype kCapacity = 512;

    explicit Measure(QObject *parent = nullptr) : QObject(parent) {}

    const MeasureInputs &inputs() const { return inputs_; }
    double textScale() const { return inputs_.textScale; }
    // Counts the clears: a reader that kept a result compares it.
    int generation() const { return generation_; }

    // Takes the theme's current inputs; when any differs, every cache is
    // emptied and `invalidated` emitted.
    void setInputs(const MeasureInputs &inputs);

    // The stored result under `key`, else `compute()`'s, stored first.
    QSizeF textSize(const MeasureKey &key, const std::function<QSizeF()> &compute);
    bool textOverflows(const MeasureKey &key, const std::function<bool()> &compute);
    // Line heights per slot are few and never flushed (only cleared).
    double lineHeight(AppTextStyle slot, const std::function<double()> &compute);

    // The laid-out size of the key's text in its style (unscaled: the
    // instance's text scale is applied), its line limit and direction,
    // without a width limit (the key's width is ignored).
    QSizeF computeTextSize(MeasureKey key);
    // Whether the text, laid out at most `maxWidth` wide, needs more lines
    // than the key's limit (never without a limit).
    bool computeTextIsOverflow(MeasureKey key, double maxWidth);
    // One line of the slot's style: the text "X" measured.
    double textHeight(AppTextStyle slot);
    // The slot's style on the interface font, before the text scale.
    TextStyle styleOf(AppTextStyle slot, bool emphasized = false) const;

    double listTitleHeight() { return textHeight(AppTextStyle::body); }
    double listSubtitleHeight() { return textHeight(AppTextStyle::subheadline); }
    double cardHeaderHeight() { return textHeight(AppTextStyle::headline); }
    double listRowHeight() { return std::max(kMinRowHeight, listTitleHeight() + kRowPadding); }
    double listTwoLineRowHeight() {
        return std::max(kMinRowHeight, listTitleHeight() + listSubtitleHeight() + kRowPadding);
    }

    // QML: `slot` is an AppText style (AppText.Body, ...).
    Q_INVOKABLE QSizeF textSizeOf(const QString &text, int slot, bool emphasized = false, int maxLines = 0,
                                  bool rightToLeft = false);
    Q_INVOKABLE bool textOverflowsAt(const QString &text, int slot, double maxWidth, int maxLines = 1,
                                     bool emphasized = false);
    Q_INVOKABLE double textHeightOf(int slot) { return textHeight(AppTextStyle(slot)); }

    qsizetype sizeCount() const { return sizes_.size(); }
    qsizetype overflowCount() const { return overflows_.size(); }
    qsizetype lineHeightCount() const { return lineHeights_.size(); }

signals:
    void invalidated();

private:
    MeasureInputs inputs_;
    int generation_ = 0;
    QHash<MeasureKey, QSizeF> sizes_;
    QHash<MeasureKey, bool> overflows_;
    QHash<int, double> lineHeights_;
};

} // namespace veltrin
