/*
 * Keeps the rows on show while keys enter and leave with an animation. EntryStack::setKeys merges
 * the new keys with those still leaving, and setShown passes the result to the positions, the
 * model and the bindings. While anything runs, the window's clock calls tick, which advances the
 * transitions; handleLeft takes out a key whose leave has ended. ShownKeysModel turns each new
 * list into row changes. EntryMath adds the unfold curve and two glyphs.
 */
#include "veltrin/lists/entry_stack.h"

#include "veltrin/kit/glyph_icon.h"
#include "veltrin/kit/motion.h"

#include <QMutex>
#include <QQuickWindow>
#include <QSet>

namespace veltrin::lists {

namespace {
// Tells sync how to get the key of an item; here the items are the keys themselves.
QString same(const QString &key) { return key; }
} // namespace

ShownKeysModel::ShownKeysModel(EntryStack *stack) : QAbstractListModel(stack), stack_(stack) {}

int ShownKeysModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(keys_.size()); }

QVariant ShownKeysModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= keys_.size())
        return {};
    if (role == KeyRole)
        return keys_.at(index.row());
    if (role == StackRole)
        return QVariant::fromValue(static_cast<QObject *>(stack_));
    return {};
}

QHash<int, QByteArray> ShownKeysModel::roleNames() const { return {{KeyRole, "key"}, {StackRole, "stack"}}; }

// Turns the difference between two lists into row changes and relies on unique keys. From A B C D
// to A D E the staying keys are A D in both lists, so rows 1 to 2 are removed as one run and E is
// inserted at row 2.
void ShownKeysModel::setKeys(const QStringList &keys) {
    const QSet<QString> next(keys.begin(), keys.end());
    const QSet<QString> held(keys_.begin(), keys_.end());
    // The staying keys must keep their order, else the rows start over.
    QStringList stayingNow;
    for (const QString &key : keys_)
        if (next.contains(key))
            stayingNow.append(key);
    QStringList stayingNext;
    for (const QString &key : keys)
        if (held.contains(key))
            stayingNext.append(key);
    if (stayingNow != stayingNext) {
        beginResetModel();
        keys_ = keys;
        endResetModel();
        return;
    }
    // Removals from the end, a run at a time.
    for (int row = int(keys_.size()) - 1; row >= 0;) {
        if (next.contains(keys_.at(row))) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !next.contains(keys_.at(first - 1)))
            --first;
        beginRemoveRows({}, first, row);
        keys_.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }
    // Insertions in order: keys_ is now the staying keys, in the new order.
    for (int row = 0; row < keys.size();) {
        if (row < keys_.size() && keys_.at(row) == keys.at(row)) {
            ++row;
            continue;
        }
        int last = row;
        // The run of new keys ends before the next key that was already held, since that row is in
        // the model.
        while (last + 1 < keys.size() && !held.contains(keys.at(last + 1)))
            ++last;
        beginInsertRows({}, row, last);
        for (int i = row; i <= last; ++i)
            keys_.insert(i, keys.at(i));
        endInsertRows();
        row = last + 1;
    }
}

EntryStack::EntryStack(QQuickItem *parent)
    : QQuickItem(parent), transitions_([this](const QString &key) { handleLeft(key); }),
      model_(new ShownKeysModel(this)) {}

EntryStack::~EntryStack() { stopTicking(); }

void EntryStack::setKeys(const QStringList &keys) {
    // The started_ test lets the first call through even when its list is empty like keys_, so
    // that the next list is animated.
    if (started_ && keys == keys_)
        return;
    keys_ = keys;
    emit keysChanged();
    if (!started_) {
        started_ = true;
        setShown(keys); // the first keys show at once
    } else {
        // keys_ is already updated and shown_ must be set before ticking starts: without a window
        // startTicking finishes every animation at once, and handleLeft works on both lists.
        setShown(transitions_.sync(shown_, keys_, same, duration_));
        startTicking();
    }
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
    // The list itself is unchanged, but the positions depend on the trailing count, and this is
    // also the notify signal of that property.
    emit shownChanged();
}

void EntryStack::place() { transitions_.place(shown_, trailing_); }

double EntryStack::valueOf(const QString &key) const {
    const std::optional<EntryAnimation> animation = transitions_.animationOf(key);
    return animation ? animation->value : 1.0;
}

void EntryStack::handleLeft(const QString &key) {
    // A key that came back meanwhile stays.
    if (keys_.contains(key))
        return;
    QStringList shown = shown_;
    shown.removeAll(key);
    setShown(std::move(shown));
}

void EntryStack::setShown(QStringList shown) {
    shown_ = std::move(shown);
    // Positions are settled before the model changes, because a delegate created by an inserted
    // row may ask for its position at once.
    place();
    model_->setKeys(shown_);
    emit shownChanged();
}

void EntryStack::startTicking() {
    if (!window()) {
        // No window, no frames: every animation ends at once.
        transitions_.advance(1e6);
        return;
    }
    // A clock already in use is kept along with its last frame time, so a change in mid-run does
    // not cost the running animations a step.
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
    // A negative value means no earlier frame, which makes a following tick take a step of 0.
    lastTick_ = -1;
}

void EntryStack::tick(double seconds) {
    // The step is the time since the last frame, for example 2.016 - 2.0 = 0.016 seconds; a frame
    // time that goes backwards counts as 0.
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
        // The clock belongs to the old window, so it is left first. Without a new window the
        // running animations stand still, and time spent that way is not counted when they resume.
        stopTicking();
        if (data.window && transitions_.running())
            startTicking();
    }
    QQuickItem::itemChange(change, data);
}

double EntryMath::unfoldCurve(double t, bool reversing) const {
    return kit::Curves::transform(reversing ? kit::Curves::EaseInCubic : kit::Curves::EaseOutCubic, t);
}

namespace {

// Each inner list becomes one line shape of the glyph. The lists are taken by value so that their
// vertices can be moved.
kit::GlyphPtr lineGlyph(std::vector<std::vector<kit::GlyphVertex>> lines, bool mirrors) {
    std::vector<kit::GlyphShapePtr> shapes;
    for (auto &vertices : lines)
        shapes.push_back(std::make_shared<kit::GlyphPolyline>(kit::GlyphRole::Line, false, std::move(vertices), false));
    return std::make_shared<const kit::Glyph>(std::move(shapes), mirrors);
}

} // namespace

QVariant EntryMath::chevron() const {
    // Built on the first call and shared afterwards. The points lie evenly around x = 12, so
    // mirroring would change nothing.
    static const kit::GlyphPtr glyph = lineGlyph({{{5.5, 8.75}, {12, 15.25, 0.4}, {18.5, 8.75}}}, false);
    return QVariant::fromValue(kit::GlyphRef(glyph));
}

QVariant EntryMath::batchToggle(bool batch) const {
    // The second line stops at x = 13, so left and right differ and the glyph is marked as
    // mirroring.
    static const kit::GlyphPtr single = lineGlyph({{{4, 9}, {20, 9}}, {{4, 15}, {13, 15}}}, true);
    // The last two lines form the plus: both are 6.8 long and cross at their midpoints, (17,
    // 16.8).
    static const kit::GlyphPtr list = lineGlyph({{{4, 4.4}, {20, 4.4}},
                                                 {{4, 9.2}, {20, 9.2}},
                                                 {{4, 14}, {10, 14}},
                                                 {{17, 13.4}, {17, 20.2}},
                                                 {{13.6, 16.8}, {20.4, 16.8}}},
                                                true);
    return QVariant::fromValue(kit::GlyphRef(batch ? single : list));
}

} // namespace veltrin::lists
