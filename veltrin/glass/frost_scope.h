#pragma once

// What a frosted surface tells its content: the colour of the frost (the
// surface colour before thinning) and the factor by which fills inside it
// are thinned. `FrostScope.color` and `.fill` publish on an item;
// `FrostScope.present`, `.frostColor`, `.frostFill` and `fillOf(colour)`
// read the nearest publisher. A binding that calls fillOf follows the scope
// when it also reads a property (`FrostScope.present ? FrostScope.fillOf(c)
// : c`).

#include "veltrin/ui/scope.h"

#include <QColor>
#include <QtQml/qqml.h>

namespace veltrin::glass {

class FrostScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FrostScope is an attached type")
    QML_ATTACHED(veltrin::glass::FrostScope)
    Q_PROPERTY(QColor color READ ownColor WRITE setColor NOTIFY frostChanged)
    Q_PROPERTY(double fill READ ownFill WRITE setFill NOTIFY frostChanged)
    Q_PROPERTY(bool present READ present NOTIFY frostChanged)
    Q_PROPERTY(QColor frostColor READ frostColor NOTIFY frostChanged)
    Q_PROPERTY(double frostFill READ frostFill NOTIFY frostChanged)
public:
    explicit FrostScope(QObject *owner);
    ~FrostScope() override;
    static FrostScope *qmlAttachedProperties(QObject *object);

    QColor ownColor() const { return color_; }
    double ownFill() const { return fill_; }
    void setColor(const QColor &color);
    void setFill(double fill);

    bool present() const;
    QColor frostColor() const;
    double frostFill() const;
    // Transparent for the frost colour itself; else the colour with its
    // alpha multiplied by the fill. Without a scope: the colour unchanged.
    Q_INVOKABLE QColor fillOf(const QColor &color) const;

signals:
    void frostChanged();

protected:
    QVariant fallback() const override { return {}; }
    // A new colour, or a fill not equal to the old one (a NaN always
    // differs).
    bool updateShouldNotify(const QVariant &previous, const QVariant &next) const override;
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit frostChanged(); }

private:
    void republish();
    QColor color_ = Qt::transparent;
    double fill_ = 1;
};

} // namespace veltrin::glass
