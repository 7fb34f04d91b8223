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
public:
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
