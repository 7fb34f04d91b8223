#pragma once

// QML's side of the keyed enter and leave bookkeeping: `keys` in, `shown`
// out (leaving keys kept where they stood until their leave ends), each
// key's animation value, leaving flag and group position, advanced on the
// window's animation clock while anything moves. The first keys show at
// once, without animation. Also the pure numbers the entry views use, and
// the kit's two glyphs of this area.

#include "veltrin/lists/entry_transitions.h"
#include "veltrin/ui/animation_clock.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::lists {

class EntryStack;

// The shown keys as a list model (roles `key` and `stack`), changed by
// removing and inserting rows, so that a view keeps the delegates of the
// rows that stay; a change that reorders the staying keys resets it.
class ShownKeysModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, StackRole };
    explicit ShownKeysModel(EntryStack *stack);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setKeys(const QStringList &keys);

private:
    EntryStack *stack_;
    QStringList keys_;
};

class EntryStack : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList keys READ keys WRITE setKeys NOTIFY keysChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    // Further rows counted after these for the positions.
    Q_PROPERTY(int trailing READ trailing WRITE setTrailing NOTIFY shownChanged)
    Q_PROPERTY(QStringList shown READ shown NOTIFY shownChanged)
    // Changes on every step of any animation (bindings read it).
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    // `shown` as a model whose rows come and go one by one.
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
public:
    explicit EntryStack(QQuickItem *parent = nullptr);
    ~EntryStack() override;

    QStringList keys() const { return keys_; }
    void setKeys(const QStringList &keys);
    int duration() const { return duration_; }
    void setDuration(int ms);
    int trailing() const { return trailing_; }
    void setTrailing(int trailing);
    QStringList shown() const { return shown_; }
    int revision() const { return revision_; }
    QAbstractItemModel *model() const { return model_; }

    // 1 for a key without an animation.
    Q_INVOKABLE double valueOf(const QString &key) const;
    Q_INVOKABLE bool leavingOf(const QString &key) const { return transitions_.isLeaving(key); }
    Q_INVOKABLE int positionOf(const QString &key) const { return int(transitions_.positionOf(key)); }

    void tick(double seconds) override;

signals:
    void keysChanged();
    void durationChanged();
    void shownChanged();
    void revisionChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void handleLeft(const QString &key);
    void startTicking();
    void stopTicking();
    void place();
    void setShown(QStringList shown);

    QStringList keys_;
    QStringList shown_;
    bool started_ = false;
    int duration_ = 300;
    int trailing_ = 0;
    int revision_ = 0;
    double lastTick_ = -1;
    QPointer<AnimationClock> clock_;
    EntryTransitions<QString> transitions_;
    ShownKeysModel *model_;
};

class EntryMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit EntryMath(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE double heightFactor(double v) const { return entryHeightFactor(v); }
    Q_INVOKABLE double opacity(double v) const { return entryOpacity(v); }
    Q_INVOKABLE int unfoldingCount(double windowHeight, int count) const {
        return lists::unfoldingCount(windowHeight, count);
    }
    Q_INVOKABLE double visibleCount(double windowHeight, int count) const {
        return visibleCountOf(windowHeight, count);
    }
    Q_INVOKABLE double unfoldOffset(int index, double t) const { return lists::unfoldOffset(index, t); }
    Q_INVOKABLE double unfoldOpacity(double visibleCount, int index, double t) const {
        return lists::unfoldOpacity(visibleCount, index, t);
    }
    // The unfold curve: ease-out cubic forwards, ease-in cubic in reverse.
    Q_INVOKABLE double unfoldCurve(double t, bool reversing) const;
    // The section chevron (down; the view turns it) and the batch toggle of
    // the entry dialog (a single field while in batch mode, else a list
    // with a plus).
    Q_INVOKABLE QVariant chevron() const;
    Q_INVOKABLE QVariant batchToggle(bool batch) const;
};

} // namespace veltrin::lists
