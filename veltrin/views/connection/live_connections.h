#pragma once

// The live connections as the page shows them: read from the core once a
// second while the page shows (the poll loop), ranked by current speed off
// the event loop, and handed whole to the keyed model, which animates the
// difference. While the page's route moves, updates wait and only the
// newest one is applied once it settles (`holdUpdates`).

#include "veltrin/bind/keyed_record_list_model.h"
#include "veltrin/views/connection/tracker_info_list_controller.h"
#include "veltrin/views/connection/tracker_speed_ranker.h"
#include "veltrin/widgets/active_polling.h"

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

namespace veltrin::views {

class LiveConnections : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page item: polling follows its window and page activity.
    Q_PROPERTY(QQuickItem *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(veltrin::KeyedRecordListModel *model READ model CONSTANT)
    // False until the first answer (or failure) has been shown.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // True while the page's route moves: updates wait.
    Q_PROPERTY(bool holdUpdates READ holdUpdates WRITE setHoldUpdates NOTIFY holdUpdatesChanged)
    // A search text or keyword is active (an empty list is then "no results").
    Q_PROPERTY(bool searching READ searching NOTIFY listChanged)
public:
    explicit LiveConnections(QObject *parent = nullptr);
    ~LiveConnections() override;

    QQuickItem *host() const { return polling_.host(); }
    void setHost(QQuickItem *host);
    KeyedRecordListModel *model() { return &model_; }
    bool loaded() const { return loaded_; }
    bool holdUpdates() const { return hold_; }
    void setHoldUpdates(bool hold);
    widgets::ActivePolling &polling() { return polling_; }
    TrackerInfoListController &list() { return list_; }
    bool searching() const { return list_.isSearching(); }

    // The search text and the keyword chips of the page frame.
    Q_INVOKABLE void search(const QString &query) { list_.search(query); }
    Q_INVOKABLE void updateKeywords(const QStringList &keywords) { list_.updateKeywords(keywords); }

    // Closes one connection, then reads the list again. A failure is logged.
    Q_INVOKABLE void close(const QString &id);
    // Asks the core to close every connection and reads the list at once.
    Q_INVOKABLE void closeAll();
    // One read outside the loop.
    Q_INVOKABLE void refresh();

signals:
    void hostChanged();
    void loadedChanged();
    void holdUpdatesChanged();
    void listChanged();

private:
    struct Ranking;
    // A poll's result worked out on the worker: the list state's records,
    // the filter it was shown through, and the model's plan.
    struct Prepared {
        QList<TrackerInfo> trackerInfos;
        QStringList keywords;
        QString query;
        KeyedRecordListModel::Plan plan;
    };
    QCoro::Task<void> readAndShow(widgets::ActivePolling::IsCurrent isCurrent);
    QCoro::Task<void> closing(QString id);
    QCoro::Task<void> closingAll();
    void show(Prepared prepared);
    void apply(Prepared prepared);

    KeyedRecordListModel model_;
    TrackerInfoListController list_;
    std::shared_ptr<Ranking> ranking_;
    std::unique_ptr<Lifetime> lifetime_;
    widgets::ActivePolling polling_;
    std::optional<Prepared> parked_;
    bool loaded_ = false;
    bool hold_ = false;
};

} // namespace veltrin::views
