/*
 * Keeps a shown list of keys that can hold more than the requested one, so that entries can
 * animate out, and supplies the easing and line glyphs. After the first call, setKeys merges the
 * requested keys into the shown list and starts the ticks. A tick advances the transitions, and
 * handleLeft drops a key from the shown list when they report it gone. The window's animation
 * clock is held only while something runs. Each tick raises the revision, since valueOf sends no
 * signal of its own.
 */
#include "veltrin/entries/entry_stack.h"

#include "veltrin/widgets/glyph_icon.h"
#include "veltrin/widgets/motion.h"

#include <QMutex>
#include <QQuickWindow>

namespace veltrin::entries {

namespace {
QString same(const QString &key) { return key; }
} // namespace

EntryStack::EntryStack(QQuickItem *parent)
    : QQuickItem(parent), transitions_([this](const QString &key) { handleLeft(key); }) {}

EntryStack::~EntryStack() { stopTicking(); }

void EntryStack::setKeys(const QStringList &keys) {
    // The first call passes even when its list equals keys_, so that started_ is set and the
    // signals go out.
    if (started_ && keys == keys_)
        return;
    keys_ = keys;
    emit keysChanged();
    if (!started_) {
        started_ = true;
        shown_ = keys; // the first keys show at once
    } else {
        shown_ = transitions_.sync(shown_, keys_, same, duration_);
        startTicking();
    }
    place();
    emit shownChanged();
    ++revision_;
    emit revisionChanged();
}

void EntryStack::setDuration(int ms) {
    if (ms == duration_)
        return;
    duration_ = ms;
    emit durationChanged();
}

void EntryStack::setTrailing(int trailing) {
    if (trailing == trailing_)
        return;
    trailing_ = trailing;
    place();
    emit shownChanged();
}

void EntryStack::place() { transitions_.place(shown_, trailing_); }

double EntryStack::valueOf(const QString &key) const {
    // A key with no animation is at rest and counts as fully present, hence 1.0.
    const std::optional<EntryAnimation> animation = transitions_.animationOf(key);
    return animation ? animation->value : 1.0;
}

void EntryStack::handleLeft(const QString &key) {
    // A key that came back meanwhile stays.
    if (keys_.contains(key))
        return;
    shown_.removeAll(key);
    place();
    emit shownChanged();
}

void EntryStack::startTicking() {
    if (!window()) {
        // No window, no frames: every animation ends at once.
        transitions_.advance(1e6);
        return;
    }
    // A clock already held is left alone, so a second change in mid-run keeps lastTick_ and loses
    // no time.
    if (!clock_) {
        clock_ = AnimationClock::of(window());
        // A run counts from the frame time at the change.
        lastTick_ = clock_->now();
        clock_->add(this);
    }
}

void EntryStack::stopTicking() {
    if (clock_)
        clock_->remove(this);
    clock_ = nullptr;
    // A negative value means that no frame time is known, which makes tick take a step of 0.
    lastTick_ = -1;
}

void EntryStack::tick(double seconds) {
    // Seconds since the last tick: 2.000 followed by 2.016 gives 0.016. A time that runs backwards
    // gives 0, not a negative step.
    const double step = lastTick_ < 0 ? 0.0 : std::max(0.0, seconds - lastTick_);
    lastTick_ = seconds;
    // A zero duration ends at once, whatever the frame.
    transitions_.advance(duration_ <= 0 ? 1e6 : step);
    ++revision_;
    emit revisionChanged();
    if (!transitions_.running())
        stopTicking();
}

void EntryStack::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemSceneChange) {
        // The old window's clock has to go first; startTicking would otherwise find clock_ set and
        // stay on it.
        stopTicking();
        // Without a new window the running animations pause here and go on when one arrives.
        if (data.window && transitions_.running())
            startTicking();
    }
    QQuickItem::itemChange(change, data);
}

double EntryMath::unfoldCurve(double t, bool reversing) const {
    return widgets::Curves::transform(reversing ? widgets::Curves::EaseInCubic : widgets::Curves::EaseOutCubic, t);
}

namespace {

widgets::GlyphPtr lineGlyph(std::vector<std::vector<widgets::GlyphVertex>> lines, bool mirrors) {
    std::vector<widgets::GlyphShapePtr> shapes;
    for (auto &vertices : lines)
        shapes.push_back(
            std::make_shared<widgets::GlyphPolyline>(widgets::GlyphRole::Line, false, std::move(vertices), false));
    return std::make_shared<const widgets::Glyph>(std::move(shapes), mirrors);
}

} // namespace

QVariant EntryMath::chevron() const {
    // Built on the first call and shared by later ones.
    static const widgets::GlyphPtr glyph = lineGlyph({{{5.5, 8.75}, {12, 15.25, 0.4}, {18.5, 8.75}}}, false);
    return QVariant::fromValue(widgets::GlyphRef(glyph));
}

QVariant EntryMath::batchToggle(bool batch) const {
    static const widgets::GlyphPtr single = lineGlyph({{{4, 9}, {20, 9}}, {{4, 15}, {13, 15}}}, true);
    static const widgets::GlyphPtr list = lineGlyph({{{4, 4.4}, {20, 4.4}},
                                                     {{4, 9.2}, {20, 9.2}},
                                                     {{4, 14}, {10, 14}},
                                                     {{17, 13.4}, {17, 20.2}},
                                                     {{13.6, 16.8}, {20.4, 16.8}}},
                                                    true);
    return QVariant::fromValue(widgets::GlyphRef(batch ? single : list));
}

} // namespace veltrin::entries
