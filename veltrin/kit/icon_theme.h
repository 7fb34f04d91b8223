#pragma once

// The ambient icon theme: colour, size, opacity and fill for the glyph
// icons of a subtree (`IconTheme.size: 20` on an item). Each value is
// optional; a theme inside another sets only what it gives and keeps the
// outer theme's other values (an inner theme of only a size keeps the
// outer colour). Readers are told per value: an icon that hears of a size
// change is not told of a colour that stayed. Unset everywhere, a reader
// gets the defaults: the scheme's on-surface colour, size 24, opacity 1,
// fill 0.

#include "veltrin/ui/scope.h"

#include <QColor>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <optional>

namespace veltrin::kit {

class IconTheme : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("IconTheme is an attached type")
    QML_ATTACHED(veltrin::kit::IconTheme)
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
    Q_PROPERTY(double size READ size WRITE setSize RESET resetSize NOTIFY sizeChanged)
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity RESET resetOpacity NOTIFY opacityChanged)
    Q_PROPERTY(double fill READ fill WRITE setFill RESET resetFill NOTIFY fillChanged)
public:
    static constexpr double kDefaultSize = 24;

    explicit IconTheme(QObject *owner);
    static IconTheme *qmlAttachedProperties(QObject *object);
    // The reader on `item` (made when none exists yet).
    static IconTheme *of(QQuickItem *item);
    // The colour used where no theme gives one.
    static QColor defaultColor();

    // The merged theme's values, none where no theme above gives one.
    std::optional<QColor> givenColor() const;
    std::optional<double> givenSize() const { return number(QStringLiteral("size")); }
    std::optional<double> givenOpacity() const { return number(QStringLiteral("opacity")); }
    std::optional<double> givenFill() const { return number(QStringLiteral("fill")); }

    QColor color() const { return givenColor().value_or(defaultColor()); }
    double size() const { return givenSize().value_or(kDefaultSize); }
    double opacity() const { return givenOpacity().value_or(1.0); }
    double fill() const { return givenFill().value_or(0.0); }

    void setColor(const QColor &color) { setOwn(QStringLiteral("color"), color); }
    void resetColor() { setOwn(QStringLiteral("color"), {}); }
    // A negative size is ignored (unset).
    void setSize(double size) { setOwn(QStringLiteral("size"), size >= 0 ? QVariant(size) : QVariant()); }
    void resetSize() { setOwn(QStringLiteral("size"), {}); }
    void setOpacity(double opacity) { setOwn(QStringLiteral("opacity"), opacity); }
    void resetOpacity() { setOwn(QStringLiteral("opacity"), {}); }
    void setFill(double fill) { setOwn(QStringLiteral("fill"), fill); }
    void resetFill() { setOwn(QStringLiteral("fill"), {}); }

signals:
    void colorChanged();
    void sizeChanged();
    void opacityChanged();
    void fillChanged();

protected:
    QVariant fallback() const override { return QVariantMap(); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    // Emits the signal of each value that differs from what this reader
    // last saw.
    void notifyDependants() override;

private:
    std::optional<double> number(const QString &key) const;
    void setOwn(const QString &key, const QVariant &value);
    // Publishes the outer theme with the own values over it (or stops
    // publishing when none is set).
    void publishOwn();
    // Follows the theme around this item's logical parent.
    void watchOuter();

    QVariantMap own_;
    QVariantMap seen_;
    QPointer<IconTheme> outer_;
    QList<QMetaObject::Connection> outerConnections_;
    bool followsParent_ = false;
};

} // namespace veltrin::kit
