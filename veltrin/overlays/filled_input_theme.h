#pragma once

// The filled, borderless look text fields take inside dialogs and compact
// editors, set for a whole subtree: `FilledInputTheme.borderRadius: 24` (and
// the paddings and the fill) on an item, read by every field below it
// (FormTextInput, FormTextArea). A field outside any gets the dialogs' look:
// radius 24, padding 10 across and 12 down, the raised surface colour. A
// fill of none (undefined) means the raised surface colour of the field's
// own surface level.

#include "veltrin/ui/scope.h"

#include <QColor>
#include <QVariant>
#include <QtQml/qqml.h>

namespace veltrin::overlays {

class FilledInputTheme : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FilledInputTheme is an attached type")
    QML_ATTACHED(veltrin::overlays::FilledInputTheme)
    Q_PROPERTY(double borderRadius READ borderRadius WRITE setBorderRadius NOTIFY themeChanged)
    Q_PROPERTY(double horizontalPadding READ horizontalPadding WRITE setHorizontalPadding NOTIFY themeChanged)
    Q_PROPERTY(double verticalPadding READ verticalPadding WRITE setVerticalPadding NOTIFY themeChanged)
    // A colour, or undefined for the raised surface colour.
    Q_PROPERTY(QVariant fillColor READ fillColor WRITE setFillColor NOTIFY themeChanged)
public:
    static constexpr double kRadius = 24;
    static constexpr double kHorizontalPadding = 10;
    static constexpr double kVerticalPadding = 12;

    explicit FilledInputTheme(QObject *owner);
    static FilledInputTheme *qmlAttachedProperties(QObject *object);

    double borderRadius() const { return number("borderRadius", kRadius); }
    double horizontalPadding() const { return number("horizontalPadding", kHorizontalPadding); }
    double verticalPadding() const { return number("verticalPadding", kVerticalPadding); }
    QVariant fillColor() const;
    void setBorderRadius(double radius) { set("borderRadius", radius); }
    void setHorizontalPadding(double padding) { set("horizontalPadding", padding); }
    void setVerticalPadding(double padding) { set("verticalPadding", padding); }
    void setFillColor(const QVariant &color);

signals:
    void themeChanged();

protected:
    QVariant fallback() const override { return QVariantMap(); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit themeChanged(); }

private:
    double number(const char *key, double fallback) const;
    // One field of this item's own look (the others keep their defaults).
    void set(const char *key, const QVariant &value);
    QVariantMap own_;
};

} // namespace veltrin::overlays
