#pragma once

// The one pattern of the pages that show a feed the core pushes (recent
// requests, log lines, DNS queries): the page watches only that its buffer
// changed and takes the buffer at most once per 300 ms (the first change
// arms the period, later ones in it are dropped); while the view follows
// the end the page holds the buffer as it is, while the reader is up in the
// list the entries the buffer drops at its head stay (up to twice the
// buffer's capacity, after which arrivals wait for following to resume);
// keyword chips and the search filter what is shown. The shown entries
// move in the feed's own steps (feed_steps.h), so rows in view stay put.

#include "veltrin/bind/watch.h"
#include "veltrin/common/feed_steps.h"
#include "veltrin/common/fixed_list.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/sheets/route_settling.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace veltrin::views {

// The shown entries as a list model with one role, `entry`: the row's map
// made when a delegate asks for it (only rows in view are made).
class FeedEntriesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;
    static constexpr int kEntryRole = Qt::UserRole + 1;

    int count() const { return rowCount(); }
    QHash<int, QByteArray> roleNames() const override { return {{kEntryRole, "entry"}}; }

signals:
    void countChanged();

protected:
    // Each step changes the rows between the model's signals.
    void removeHeadRows(qsizetype count, const std::function<void()> &change);
    void changedRow(qsizetype row);
    void appendedRows(qsizetype first, qsizetype last, const std::function<void()> &change);
};

template <typename T> class FeedEntries : public FeedEntriesModel {
public:
    explicit FeedEntries(std::function<QVariantMap(const T &)> rowOf) : rowOf_(std::move(rowOf)) {}

    const QList<T> &rows() const { return rows_; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (role != kEntryRole || index.row() < 0 || index.row() >= rows_.size())
            return {};
        return rowOf_(rows_.at(index.row()));
    }
    // True when anything changed.
    bool moveTo(const QList<T> &next) {
        bool moved = false;
        struct Sink {
            FeedEntries &model;
            const QList<T> &next;
            bool &moved;
            void removeHead(qsizetype count) {
                moved = true;
                model.removeHeadRows(count, [&] { model.rows_.remove(0, count); });
            }
            void changeRow(qsizetype row, const T &entry) {
                moved = true;
                model.rows_[row] = entry;
                model.changedRow(row);
            }
            void appendRows(qsizetype first, qsizetype last) {
                moved = true;
                model.appendedRows(model.rows_.size(), model.rows_.size() + (last - first),
                                   [&] { model.rows_.append(next.mid(first, last - first)); });
            }
        };
        // The steps read the rows as they were while they change them.
        const QList<T> before = rows_;
        stepFeed(before, next, Sink{*this, next, moved});
        return moved;
    }

private:
    std::function<QVariantMap(const T &)> rowOf_;
    QList<T> rows_;
};

class FeedList;

// A feed's engine behind its page state (FeedListOf below).
class FeedCore {
public:
    virtual ~FeedCore() = default;
    virtual QAbstractListModel *model() = 0;
    virtual bool following() const = 0;
    virtual bool searching() const = 0;
    virtual int shownCount() const = 0;
    virtual void search(const QString &query) = 0;
    virtual void updateKeywords(const QStringList &keywords) = 0;
    virtual void leaveEnd() = 0;
    virtual void reachEnd() = 0;
    virtual QString hintAt(double progress) const = 0;
    virtual QVariantMap entryAt(int row) const = 0;
    virtual void takeBuffer() = 0;
};

// What a page's QML sees of its feed.
class FeedList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a feed page's state is a LogFeed, DnsFeed or RequestFeed")
    // The page item: updates wait while its route moves.
    Q_PROPERTY(QQuickItem *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QAbstractListModel *model READ model CONSTANT)
    Q_PROPERTY(bool following READ following NOTIFY stateChanged)
    // A keyword or a search term is active (no rows then means no results).
    Q_PROPERTY(bool searching READ searching NOTIFY stateChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY stateChanged)
    // How many times the shown rows changed (each update the page took).
    Q_PROPERTY(int refreshes READ refreshes NOTIFY stateChanged)
public:
    static constexpr std::chrono::milliseconds kPeriod{300};

    ~FeedList() override;

    QQuickItem *host() const { return host_; }
    void setHost(QQuickItem *host);
    QAbstractListModel *model() { return core_->model(); }
    bool following() const { return core_->following(); }
    bool searching() const { return core_->searching(); }
    int shownCount() const { return core_->shownCount(); }
    int refreshes() const { return refreshes_; }

    // The page frame's search text and keyword chips.
    Q_INVOKABLE void search(const QString &query) { core_->search(query); }
    Q_INVOKABLE void updateKeywords(const QStringList &keywords) { core_->updateKeywords(keywords); }
    // The reader scrolled toward older entries: stop following, keep rows.
    Q_INVOKABLE void leaveEnd() { core_->leaveEnd(); }
    // Back at the end: the whole current buffer, following again.
    Q_INVOKABLE void reachEnd() { core_->reachEnd(); }
    // The time of the shown entry nearest to `progress` (0..1) of the list.
    Q_INVOKABLE QString hintAt(double progress) const { return core_->hintAt(progress); }
    // The map of the shown row `row` (what its delegate gets), empty outside.
    Q_INVOKABLE QVariantMap entryAt(int row) const { return core_->entryAt(row); }

    // Takes the buffer once per period after a change (`tag` keys the
    // period), when the route is still.
    void bufferChanged(const TaskTag &tag);
    void changed(bool refreshed);
    static qsizetype indexAt(double progress, qsizetype count);

signals:
    void hostChanged();
    void stateChanged();

protected:
    explicit FeedList(QObject *parent = nullptr);
    void setCore(std::unique_ptr<FeedCore> core) { core_ = std::move(core); }
    FeedCore &core() const { return *core_; }

private:
    std::unique_ptr<FeedCore> core_;
    QPointer<QQuickItem> host_;
    std::unique_ptr<sheets::RouteMotionHold> hold_;
    int refreshes_ = 0;
};

// The feed of buffer cell `Traits::cell`, whose entries are `Traits::Entry`
// and whose list state is `Traits::State` (held entries, keywords, query,
// following).
template <typename Traits> class FeedListOf : public FeedCore {
public:
    using Entry = typename Traits::Entry;
    using State = typename Traits::State;

    explicit FeedListOf(FeedList &owner)
        : owner_(owner), model_(&Traits::rowOf), watch_(&owner, Traits::cell(), [this](const FixedList<Entry> &) {
              owner_.bufferChanged(Traits::throttleTag(&owner_));
          }) {
        if (const FixedList<Entry> *buffer = watch_.value())
            set(buffer->list());
    }

    const State &state() const { return state_; }
    QAbstractListModel *model() override { return &model_; }
    bool following() const override { return state_.autoScrollToEnd(); }
    bool searching() const override { return state_.isSearching(); }
    int shownCount() const override { return model_.count(); }

    // The held entries after taking `fresh` from the buffer.
    static QList<Entry> nextHeld(const State &state, const QList<Entry> &fresh) {
        if (state.autoScrollToEnd())
            return fresh;
        return retainTrimmedHead<Entry, typename Traits::Key>(Traits::held(state), fresh, Traits::kFrozenCap,
                                                              &Traits::keyOf);
    }
    void set(const QList<Entry> &fresh) {
        typename State::Patch patch;
        Traits::patchHeld(patch, nextHeld(state_, fresh));
        replace(state_.copyWith(patch));
    }
    void search(const QString &query) override {
        typename State::Patch patch;
        patch.query = query;
        replace(state_.copyWith(patch));
    }
    void updateKeywords(const QStringList &keywords) override {
        typename State::Patch patch;
        patch.keywords = keywords;
        replace(state_.copyWith(patch));
    }
    void leaveEnd() override {
        typename State::Patch patch;
        patch.autoScrollToEnd = false;
        replace(state_.copyWith(patch));
    }
    void reachEnd() override {
        typename State::Patch patch;
        patch.autoScrollToEnd = true;
        Traits::patchHeld(patch, current());
        replace(state_.copyWith(patch));
    }
    QString hintAt(double progress) const override {
        const QList<Entry> &rows = model_.rows();
        if (rows.isEmpty())
            return {};
        return Traits::timeText(rows.at(FeedList::indexAt(progress, rows.size())));
    }
    QVariantMap entryAt(int row) const override {
        const QList<Entry> &rows = model_.rows();
        return row >= 0 && row < rows.size() ? Traits::rowOf(rows.at(row)) : QVariantMap();
    }
    const QList<Entry> &shown() const { return model_.rows(); }
    void takeBuffer() override { set(current()); }
    // How the filtered entries are ordered on screen (arrival order
    // without); `rearrange` shows them again after the order changed.
    void setArrange(std::function<QList<Entry>(const QList<Entry> &)> arrange) { arrange_ = std::move(arrange); }
    void rearrange() { owner_.changed(model_.moveTo(arranged())); }

private:
    QList<Entry> current() const {
        const FixedList<Entry> *buffer = watch_.value();
        return buffer ? buffer->list() : QList<Entry>();
    }
    void replace(State next) {
        if (next == state_)
            return;
        state_ = std::move(next);
        owner_.changed(model_.moveTo(arranged()));
    }
    QList<Entry> arranged() const { return arrange_ ? arrange_(state_.list()) : state_.list(); }

    FeedList &owner_;
    State state_;
    FeedEntries<Entry> model_;
    std::function<QList<Entry>(const QList<Entry> &)> arrange_;
    bind::Watch<FixedList<Entry>> watch_;
};

} // namespace veltrin::views
