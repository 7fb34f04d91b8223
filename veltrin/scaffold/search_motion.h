#pragma once

// The search morph on the window's animation clock: the owner of the
// timeline's runs (search_timeline.h). Its value is the time since the
// current run began; every channel view of a frame reads the one frame
// computed for that time. QML: `motion.growth`, `motion.titleFade`, ...;
// `moveTo(open, kind)`, `jumpTo(open)`; `rested(open)` when a run ends.

#include "veltrin/scaffold/search_timeline.h"
#include "veltrin/ui/animation_clock.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin::scaffold {

#define VELTRIN_SEARCH_CHANNEL(name)                                                                                   \
    Q_PROPERTY(double name READ name NOTIFY frameChanged)                                                              \
public:                                                                                                                \
    double name() const { return frame()[SearchChannel::name]; }                                                       \
                                                                                                                       \
private:

class SearchMotion : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    VELTRIN_SEARCH_CHANNEL(growth)
    VELTRIN_SEARCH_CHANNEL(leadCollapse)
    VELTRIN_SEARCH_CHANNEL(surfaceFade)
    VELTRIN_SEARCH_CHANNEL(titleFade)
    VELTRIN_SEARCH_CHANNEL(actionsFade)
    VELTRIN_SEARCH_CHANNEL(barItems)
    VELTRIN_SEARCH_CHANNEL(fieldContent)
    VELTRIN_SEARCH_CHANNEL(leadGlyph)
    VELTRIN_SEARCH_CHANNEL(actionsSwell)
    VELTRIN_SEARCH_CHANNEL(leadingFade)
    VELTRIN_SEARCH_CHANNEL(leadingPull)
    VELTRIN_SEARCH_CHANNEL(swell)
    VELTRIN_SEARCH_CHANNEL(leadItem)
    VELTRIN_SEARCH_CHANNEL(paneGlyph)
    VELTRIN_SEARCH_CHANNEL(lift)
    VELTRIN_SEARCH_CHANNEL(travel)
    VELTRIN_SEARCH_CHANNEL(swellScale)
    VELTRIN_SEARCH_CHANNEL(itemScale)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY frameChanged)
    Q_PROPERTY(double time READ time NOTIFY frameChanged)
public:
    // The return kinds, as numbers for QML (the order of SearchReturn).
    enum Return { Group, Morph, Droplet, Pinch };
    Q_ENUM(Return)

    explicit SearchMotion(QQuickItem *parent = nullptr);
    ~SearchMotion() override;

    // The frame at the current time; computed once per time and run.
    const SearchFrame &frame() const;
    const SearchMove &move() const { return move_; }
    bool running() const { return running_; }
    bool opening() const { return move_.opening(); }
    double time() const { return time_; }

    // A new run toward `open` from the frame on screen.
    Q_INVOKABLE void moveTo(bool open, int kind);
    // The resting frame at once; no run plays.
    Q_INVOKABLE void jumpTo(bool open);

    void tick(double seconds) override;

signals:
    void frameChanged();
    void runningChanged();
    // A run came to rest (not after jumpTo).
    void rested(bool open);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void setRunning(bool running);

    SearchMove move_ = SearchMove::resting(false);
    int generation_ = 0;
    double time_ = 0;
    double startTime_ = 0;
    bool running_ = false;
    QPointer<AnimationClock> clock_;
    mutable SearchFrame cached_;
    mutable int cachedGeneration_ = -1;
    mutable double cachedTime_ = -1;
};

#undef VELTRIN_SEARCH_CHANNEL

} // namespace veltrin::scaffold
