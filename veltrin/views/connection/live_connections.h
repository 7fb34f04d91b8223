#pragma once

// The live connections as the page shows them: read from the core once a
// second while the page shows (the poll loop), ranked by current speed off
// the event loop, and handed whole to the keyed model, which animates the
// difference. While the page's route moves, updates wait and only the
// newest one is applied once it settles (`holdUpdates`).

#include "veltrin/bind/keyed_record_list_model.h"
#include "veltrin/l10n/localizations_object.h"
#include "veltrin/views/common/active_polling.h"
#include "veltrin/views/connection/tracker_info_list_controller.h"
#include "veltrin/views/connection/tracker_speed_ranker.h"
#include "veltrin/views/connection/tracker_table.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace QCoro {
template <typename T> class Task;
}

namespace veltrin {
class Lifetime;
}

namespace veltrin::sheets {
class RouteMotionHold;
}

namespace veltrin::views {

class LiveConnections : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page item: polling follows its window and page activity.
    Q_PROPERTY(QQuickItem *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(veltrin::KeyedRecordListModel *model READ model CONSTANT)
    // False until the first answer (or failure) has been shown.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // Set by the owner to hold updates regardless of the route (besides,
    // updates wait by themselves while the host's route moves).
    Q_PROPERTY(bool holdUpdates READ holdUpdates WRITE setHoldUpdates NOTIFY holdUpdatesChanged)
    // A search text or keyword is active (an empty list is then "no results").
    Q_PROPERTY(bool searching READ searching NOTIFY listChanged)
    // The shown records, filtered (what the empty view asks about).
    Q_PROPERTY(int shownCount READ shownCount NOTIFY listChanged)
    // The table whose sort orders the rows (none, or in card form: ranked).
    Q_PROPERTY(veltrin::views::TrackerTable *table READ table WRITE setTable NOTIFY tableChanged)
    // When the list on screen was read: the connections' ages count to it,
    // so they advance with every poll, also for records that did not change.
    Q_PROPERTY(QDateTime readAt READ readAt NOTIFY readAtChanged)
public:
    // How the rows are ordered: by a column's key, or as ranked.
    struct Order {
        TrackerSortKey key = TrackerSortKey::none;
        bool descending = false;
        bool operator==(const Order &) const = default;
    };
    // The records in `order`, stably (equal keys keep the ranked order).
    static QList<TrackerInfo> ordered(const QList<TrackerInfo> &records, const Order &order);
    // The order a table's sort asks for (none without a table, in card form
    // or unsorted).
    static Order orderOf(const TrackerTable *table);

    explicit LiveConnections(QObject *parent = nullptr);
    ~LiveConnections() override;

    QQuickItem *host() const { return polling_.host(); }
    void setHost(QQuickItem *host);
    KeyedRecordListModel *model() { return &model_; }
    bool loaded() const { return loaded_; }
    bool holdUpdates() const { return hold_; }
    void setHoldUpdates(bool hold);
    kit::ActivePolling &polling() { return polling_; }
    TrackerInfoListController &list() { return list_; }
    bool searching() const { return list_.isSearching(); }
    int shownCount() const { return int(shownCount_); }
    TrackerTable *table() const { return table_; }
    void setTable(TrackerTable *table);
    Order order() const;
    QDateTime readAt() const { return readAt_; }

    // The search text and the keyword chips of the page frame.
    Q_INVOKABLE void search(const QString &query) { list_.search(query); }
    Q_INVOKABLE void updateKeywords(const QStringList &keywords) { list_.updateKeywords(keywords); }

    // Closes one connection, then reads the list again. A failure is logged.
    Q_INVOKABLE void close(const QString &id);
    // Asks the core to close every connection and reads the list at once.
    Q_INVOKABLE void closeAll();
    // One read outside the loop.
    Q_INVOKABLE void refresh();
    // What the detail sheet of the connection `id` lists, as read last:
    // sections (title, rows of label and value) and the chain in route
    // order; empty when the connection is not in the list.
    Q_INVOKABLE QVariant detailOf(const QString &id) const;

signals:
    void hostChanged();
    void loadedChanged();
    void holdUpdatesChanged();
    void listChanged();
    void tableChanged();
    void readAtChanged();

private:
    struct Ranking;
    // A poll's result worked out on the worker: the list state's records,
    // the filter it was shown through, and the model's plan.
    struct Prepared {
        QList<TrackerInfo> trackerInfos;
        QDateTime readAt;
        QStringList keywords;
        QString query;
        Order order;
        qsizetype shownCount = 0;
        KeyedRecordListModel::Plan plan;
    };
    QCoro::Task<void> readAndShow(kit::ActivePolling::IsCurrent isCurrent);
    QCoro::Task<void> closing(QString id);
    QCoro::Task<void> closingAll();
    void show(Prepared prepared);
    void apply(Prepared prepared);
    // Shows the filtered list in the current order at once.
    void reshow();

    KeyedRecordListModel model_;
    TrackerInfoListController list_;
    QDateTime readAt_;
    std::shared_ptr<Ranking> ranking_;
    std::unique_ptr<Lifetime> lifetime_;
    kit::ActivePolling polling_;
    std::optional<Prepared> parked_;
    std::unique_ptr<sheets::RouteMotionHold> routeHold_;
    QPointer<TrackerTable> table_;
    l10n::LocalizationsObject texts_;
    qsizetype shownCount_ = 0;
    bool loaded_ = false;
    bool hold_ = false;
};

} // namespace veltrin::views
