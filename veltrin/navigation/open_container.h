#pragma once

// The container transform: a row or card (`OpenContainer`, the closed
// element) that opens into a full page growing out of it. The route
// (`OpenContainerRoute`) measures the element, keeps its place in the list
// with an empty box of its size, moves the element itself into the route
// (the same item, state and all) and draws both through
// `ContainerTransition`: the frame grows from the element's rectangle to
// the navigator, its corners straighten, its colour turns into the page
// colour and the page fades in inside it; closing measures the element's
// current place again (the list may have scrolled) and runs backwards.

#include "veltrin/navigation/route.h"

#include <QColor>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin {
class SuperellipseShape;
}

namespace veltrin::navigation {

class OpenContainerRoute;

// The closed element and the place it holds. A component's root with a
// `container` property gets this object (open()) or, for the page, the
// route (closeContainer(value)).
class OpenContainer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor closedColor READ closedColor WRITE setClosedColor NOTIFY changed)
    Q_PROPERTY(double closedRadius READ closedRadius WRITE setClosedRadius NOTIFY changed)
    Q_PROPERTY(QQmlComponent *closedComponent READ closedComponent WRITE setClosedComponent NOTIFY changed)
    Q_PROPERTY(QQmlComponent *openComponent READ openComponent WRITE setOpenComponent NOTIFY changed)
    Q_PROPERTY(QQuickItem *closedItem READ closedItem NOTIFY closedItemChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY holdChanged)
    Q_PROPERTY(bool holdsPlace READ holdsPlace NOTIFY holdChanged)
public:
    explicit OpenContainer(QQuickItem *parent = nullptr);
    ~OpenContainer() override;

    QColor closedColor() const { return closedColor_; }
    void setClosedColor(const QColor &color);
    double closedRadius() const { return closedRadius_; }
    void setClosedRadius(double radius);
    QQmlComponent *closedComponent() const { return closedComponent_; }
    void setClosedComponent(QQmlComponent *component);
    QQmlComponent *openComponent() const { return openComponent_; }
    void setOpenComponent(QQmlComponent *component);
    QQuickItem *closedItem() const { return closedItem_; }

    // Opens the page on the nearest navigator; its result also comes
    // with `closed`.
    Q_INVOKABLE veltrin::navigation::RouteResult *open();

    // The hideable place: an empty box of `size` while the element is in
    // the route; hidden (no space, no paint, no input) while not shown.
    void setPlaceholderSize(std::optional<QSizeF> size);
    bool holdsPlace() const { return placeholder_.has_value(); }
    void setShown(bool shown);
    bool shown() const { return shown_; }
    // The element back in its place.
    void takeBackClosedItem();

signals:
    void changed();
    void closedItemChanged();
    void holdChanged();
    void closed(const QVariant &result);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    void makeClosedItem();
    void updateImplicitSize();

    QColor closedColor_;
    double closedRadius_ = 0;
    QPointer<QQmlComponent> closedComponent_;
    QPointer<QQmlComponent> openComponent_;
    QPointer<QQuickItem> closedItem_;
    std::optional<QSizeF> placeholder_;
    bool shown_ = true;
    QPointer<OpenContainerRoute> route_;
};

// Lays out and draws the two slots of the container route.
class ContainerTransition : public QQuickItem {
    Q_OBJECT
public:
    ContainerTransition(OpenContainerRoute *route, QQuickItem *parent = nullptr);
    QQuickItem *closedSlot() const { return closedSlot_; }
    QQuickItem *openSlot() const { return openSlot_; }
    // The frame rectangle now (the whole box when settled).
    QRectF frameRect() const { return frameRect_; }
    SuperellipseShape *fill() const { return fill_; }
    void apply();

protected:
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    OpenContainerRoute *route_;
    SuperellipseShape *fill_;
    QQuickItem *frame_;
    QQuickItem *closedSlot_;
    QQuickItem *openSlot_;
    QRectF frameRect_;
};

class OpenContainerRoute : public Route {
    Q_OBJECT
public:
    explicit OpenContainerRoute(OpenContainer *opener, QObject *parent = nullptr);

    // Pops this route from its navigator with `returnValue`.
    Q_INVOKABLE void closeContainer(const QVariant &returnValue = QVariant());

    OpenContainer *opener() const { return opener_; }
    std::optional<QRectF> closedRect() const { return closedRect_; }
    bool closedChildMoved() const { return closedChildMoved_; }
    QColor closedColor() const;
    double closedRadius() const { return closedRadius_; }
    // Progress (curved), closing, settled and the page's fade.
    double progress() const;
    bool closing() const;
    bool transitionWasInterrupted() const;
    bool settled() const;
    double fade() const;
    ContainerTransition *transition() const { return transition_; }

    void install(Navigator *navigator) override;
    void didPush() override;
    void didPop(const QVariant &result) override;
    void dispose() override;
    TransitionFrame frame(const TransitionInputs &inputs) const override;
    bool canTransitionTo(const Route *) const override { return false; }

protected:
    void dragBackStarted() override;

private:
    void takeMeasurements();
    void moveClosedChildIn();
    void returnClosedChild();
    void statusChanged();

    QPointer<OpenContainer> opener_;
    QColor closedColor_;
    double closedRadius_ = 0;
    std::optional<QRectF> closedRect_;
    bool closedChildMoved_ = false;
    RouteAnimation::Status statuses_[2] = {RouteAnimation::Dismissed, RouteAnimation::Dismissed};
    int seen_ = 0;
    ContainerTransition *transition_ = nullptr;
};

} // namespace veltrin::navigation
