#pragma once

// The tonal look for every tonal button below an item: its size class and
// whether the caller asks for the glass look. `TonalButtonTheme.size:
// TonalButtonTheme.Bar` and `TonalButtonTheme.glass: true` publish both
// (a part not set takes its default: the section size, no glass); below,
// `size`, `extent`, `iconSize` and `glassOf` read the nearest theme's.

#include "veltrin/ui/scope.h"

#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin::controls {

class TonalButtonTheme : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TonalButtonTheme is an attached type")
    QML_ATTACHED(veltrin::controls::TonalButtonTheme)
    Q_PROPERTY(Size size READ size WRITE setSize NOTIFY themeChanged)
    Q_PROPERTY(bool glass READ glassOf WRITE setGlass NOTIFY themeChanged)
    Q_PROPERTY(bool glassOf READ glassOf NOTIFY themeChanged)
    Q_PROPERTY(double extent READ extent NOTIFY themeChanged)
    Q_PROPERTY(double iconSize READ iconSize NOTIFY themeChanged)
public:
    // Declared in this order; each with the side of an icon button (and
    // the least height of a filled one) and its icon size.
    enum Size { Bar, Docked, Section, Compact };
    Q_ENUM(Size)

    explicit TonalButtonTheme(QObject *owner);
    static TonalButtonTheme *qmlAttachedProperties(QObject *object);

    static double extentOf(Size size);
    static double iconSizeOf(Size size);
    Q_INVOKABLE double extentFor(int size) const { return extentOf(Size(size)); }

    Size size() const;
    void setSize(Size size);
    bool glassOf() const;
    void setGlass(bool glass);
    double extent() const { return extentOf(size()); }
    double iconSize() const { return iconSizeOf(size()); }

signals:
    void themeChanged();

protected:
    QVariant fallback() const override { return QVariantList{int(Section), false}; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit themeChanged(); }

private:
    void republish();
    // What this item sets; an unset part publishes its default.
    std::optional<Size> ownSize_;
    std::optional<bool> ownGlass_;
};

} // namespace veltrin::controls
