#pragma once

// Following the end of a live list (logs, requests, DNS queries): the
// physics keep the position at the end when the content grows while the
// screen's follow flag is on; ScrollToEndBox tells the screen when the
// user leaves the end (any scroll toward the start, or a scroll that ends
// elsewhere while following) and when the user is back at it, and jumps
// to the end when following is switched on.
//
//   ScrollToEndBox {
//       id: box; following: screen.follow; controller: scroller
//       onLeftEnd: screen.follow = false; onReachedEnd: screen.follow = true
//       ScrollController { id: scroller; physics: FollowEndPhysics { follow: box.following }
//           ListView { interactive: false; ... } }
//   }

#include "veltrin/scrolling/scroll_controller.h"
#include "veltrin/scrolling/scroll_physics.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace veltrin::scaffold {

// The clamping physics of live lists: an over-scrolled position returns to
// its bound at once (no spring), a release below the fling speed or toward
// a reached edge rests, others coast under friction to at most the edge.
class NextClampingScrollPhysics : public scrolling::ClampingScrollPhysics {
public:
    using ClampingScrollPhysics::ClampingScrollPhysics;
};

class FollowEndScrollPhysics : public NextClampingScrollPhysics {
public:
    FollowEndScrollPhysics(std::function<bool()> follow, std::shared_ptr<const scrolling::ScrollPhysics> parent = {})
        : NextClampingScrollPhysics(std::move(parent)), follow_(std::move(follow)) {}

    // At the end: within 1e-10 of the largest scroll extent.
    static bool isAtEnd(const scrolling::ScrollMetrics &metrics) { return metrics.pixels >= metrics.maxExtent - 1e-10; }

    double adjustPositionForNewDimensions(const scrolling::ScrollMetrics &old, const scrolling::ScrollMetrics &now,
                                          bool scrolling, double velocity) const override;

private:
    std::function<bool()> follow_;
};

// QML: `physics: FollowEndPhysics { follow: box.following }`.
class FollowEndPhysics : public veltrin::scrolling::PhysicsChoice {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool follow READ follow WRITE setFollow NOTIFY followChanged)
public:
    using PhysicsChoice::PhysicsChoice;
    bool follow() const { return follow_; }
    void setFollow(bool follow);

signals:
    void followChanged();

protected:
    std::shared_ptr<const scrolling::ScrollPhysics>
    make(std::shared_ptr<const scrolling::ScrollPhysics> parent) const override;

private:
    bool follow_ = true;
};

class NextClampingPhysics : public veltrin::scrolling::PhysicsChoice {
    Q_OBJECT
    QML_ELEMENT
public:
    using PhysicsChoice::PhysicsChoice;

protected:
    std::shared_ptr<const scrolling::ScrollPhysics>
    make(std::shared_ptr<const scrolling::ScrollPhysics> parent) const override {
        return std::make_shared<NextClampingScrollPhysics>(std::move(parent));
    }
};

class ScrollToEndBox : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        veltrin::scrolling::ScrollController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool following READ following WRITE setFollowing NOTIFY followingChanged)
public:
    explicit ScrollToEndBox(QQuickItem *parent = nullptr);

    scrolling::ScrollController *controller() const { return controller_; }
    void setController(scrolling::ScrollController *controller);
    bool following() const { return following_; }
    void setFollowing(bool following);

signals:
    void controllerChanged();
    void followingChanged();
    // Following must stop.
    void leftEnd();
    // Following may resume.
    void reachedEnd();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void componentComplete() override;

private:
    void watchPosition();
    void activityChanged();
    void pixelsChanged();
    void scrollEnded();

    QPointer<scrolling::ScrollController> controller_;
    QPointer<scrolling::ScrollPosition> position_;
    bool following_ = false;
    bool built_ = false;
    bool wasScrolling_ = false;
    double lastPixels_ = 0;
};

} // namespace veltrin::scaffold
