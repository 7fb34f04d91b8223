#pragma once

// The bottom padding and the bottom keyboard inset a subtree lays itself
// out with (`KeyboardInsetScope.padding`, `.inset`; 0 without a scope),
// published by the window's root from the input method, and the hold each
// route puts on its page: a page not in use keeps the values it saw
// before while a keyboard rises elsewhere (it does not re-lay itself out
// behind the page being typed in) and follows them down when it falls.

#include "veltrin/ui/scope.h"

#include <QPointF>
#include <QPointer>
#include <QtQml/qqml.h>
#include <optional>

namespace veltrin::navigation {

class Route;

struct BottomInsets {
    double padding = 0;
    double inset = 0;
    bool operator==(const BottomInsets &o) const { return padding == o.padding && inset == o.inset; }
};

class KeyboardInsetScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("KeyboardInsetScope is an attached type")
    QML_ATTACHED(veltrin::navigation::KeyboardInsetScope)
    Q_PROPERTY(double padding READ padding WRITE setPadding NOTIFY insetsChanged)
    Q_PROPERTY(double inset READ inset WRITE setInset NOTIFY insetsChanged)
public:
    explicit KeyboardInsetScope(QObject *owner);
    static KeyboardInsetScope *qmlAttachedProperties(QObject *object);
    static KeyboardInsetScope *on(QQuickItem *item);

    BottomInsets insets() const;
    void publishInsets(const BottomInsets &insets);
    double padding() const { return insets().padding; }
    void setPadding(double padding);
    double inset() const { return insets().inset; }
    void setInset(double inset);

signals:
    void insetsChanged();

protected:
    QVariant fallback() const override { return QPointF(0, 0); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit insetsChanged(); }

private:
    BottomInsets own_;
};

// The hold of one route's page: reads the insets around the route's host
// and publishes what its content sees.
class KeyboardInsetHold : public QObject {
    Q_OBJECT
public:
    KeyboardInsetHold(Route *route, QQuickItem *host, QQuickItem *content);

    std::optional<BottomInsets> held() const { return held_; }
    void update();

private:
    bool focusInside() const;
    std::optional<BottomInsets> nextHeld(const BottomInsets &current) const;
    void watchWindow(QQuickWindow *window);

    Route *route_;
    QQuickItem *host_;
    KeyboardInsetScope *ambient_;
    KeyboardInsetScope *published_;
    QObject *activity_;
    BottomInsets last_;
    std::optional<BottomInsets> held_;
    QMetaObject::Connection focus_;
};

} // namespace veltrin::navigation
