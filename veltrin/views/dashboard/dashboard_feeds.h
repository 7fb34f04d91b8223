#pragma once

// The dashboard's traffic cards: the three feeds (live connections, recent
// requests, DNS queries), the polling of the live connections that both
// cards share (the whole list once a second while a table shows it, else
// only the number every 2 seconds), the counters that redraw at most once
// per 300 ms, and the connections table card's state: its tab, its
// snapshots of the request and DNS buffers (at most one per 300 ms, only
// for the tab shown), its columns with the user's widths under
// "dashboard.*" ids, its sort and its at most 100 rows.

#include "veltrin/bind/watch.h"
#include "veltrin/common/fixed_list.h"
#include "veltrin/l10n/localizations_object.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/payloads/dns_query.h"
#include "veltrin/viewdata/table_layout.h"
#include "veltrin/views/common/active_polling.h"
#include "veltrin/views/common/record_table.h"
#include "veltrin/views/dashboard/dashboard_layout.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace veltrin {
class Lifetime;
}

namespace veltrin::sheets {
class RouteMotionHold;
}

namespace veltrin::views {

// In this order: the table's first tab is `connections`, its last `dns`.
enum class DashboardFeed { connections, requests, dns };

// "liveConnections", "recentRequests", "dnsQueries".
const char *dashboardFeedLabelKey(DashboardFeed feed);

// How many of the connections are TCP (the network, in any case, is "tcp")
// and how many are not (every other one counts as UDP).
struct ConnectionSplit {
    int tcp = 0;
    int udp = 0;
    bool operator==(const ConnectionSplit &) const = default;
};
ConnectionSplit connectionSplitOf(const QList<TrackerInfo> &connections);
// Newest first by start time; equal starts keep the core's order.
void sortNewestFirst(QList<TrackerInfo> &connections);

// From the card's top edge to its table's top, and the least card height
// that shows the table's header and three rows.
double connectionsTableTop(DashboardDensity density, double scale);
double connectionsTableMinHeight(DashboardDensity density, double scale);
double connectionsTabHeight(DashboardDensity density);
double connectionsRowHeight(DashboardDensity density);

// What a column's cell draws.
enum class DashboardCell { source, target, muted, number, mutedNumber, rule, exit, domain, dnsResult };

struct DashboardColumn {
    ui::TableColumn column;
    const char *titleKey;
    DashboardCell cell;
    bool descendingFirst;
};

// The columns of each table; the connections table by its width (620 and
// 880 add columns and widen the fixed ones). Titles are catalogue keys.
QList<DashboardColumn> dashboardConnectionColumns(double width);
QList<DashboardColumn> dashboardRequestColumns();
QList<DashboardColumn> dashboardDnsColumns();

// The key a column sorts by (texts in lower case; null for an unknown id).
QVariant dashboardSortValue(const TrackerInfo &info, const QString &column);
QVariant dashboardSortValue(const DnsQuery &query, const QString &column);

// A cell as the table draws it: `text`, `tone` ("", "muted", "emphasized",
// "error", "warning"), for the source cell its `badge` (the first
// character, "?" without a name), for a DNS result `cached`.
QVariantMap dashboardCellOf(const TrackerInfo &info, const DashboardColumn &column, const DateTime &now);
QVariantMap dashboardCellOf(const DnsQuery &query, const DashboardColumn &column);

// The live connections as both cards poll them. The table card wants the
// list (`listWanted`): a poll each second reads every connection; else a
// poll every 2 seconds reads only their number. While the core is not
// connected no call is made: the count is 0 and a shown list empties.
class DashboardConnections : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool listWanted READ listWanted WRITE setListWanted NOTIFY listWantedChanged)
    // The wait between two polls, in milliseconds.
    Q_PROPERTY(int pollInterval READ pollInterval NOTIFY listWantedChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int tcpCount READ tcpCount NOTIFY connectionsChanged)
    Q_PROPERTY(int udpCount READ udpCount NOTIFY connectionsChanged)
    Q_PROPERTY(int polls READ polls NOTIFY pollsChanged)
public:
    explicit DashboardConnections(QObject *parent = nullptr);
    ~DashboardConnections() override;

    QQuickItem *host() const { return polling_.host(); }
    void setHost(QQuickItem *host);
    bool listWanted() const { return listWanted_; }
    // Takes effect when the next poll is scheduled.
    void setListWanted(bool wanted);
    int pollInterval() const { return int(polling_.interval().count()); }
    int count() const { return count_; }
    int tcpCount() const { return split_.tcp; }
    int udpCount() const { return split_.udp; }
    int polls() const { return polls_; }
    const QList<TrackerInfo> &connections() const { return connections_; }
    // Forgets the list (a tab that shows no connections).
    void clearList();

    kit::ActivePolling &polling() { return polling_; }

signals:
    void hostChanged();
    void listWantedChanged();
    void countChanged();
    void connectionsChanged();
    void pollsChanged();

private:
    QCoro::Task<void> poll(kit::ActivePolling::IsCurrent isCurrent);
    void setCount(int count);
    void store(QList<TrackerInfo> connections, ConnectionSplit split);

    std::unique_ptr<Lifetime> lifetime_;
    kit::ActivePolling polling_;
    std::unique_ptr<sheets::RouteMotionHold> hold_;
    bool listWanted_ = false;
    int count_ = 0;
    int polls_ = 0;
    QList<TrackerInfo> connections_;
    ConnectionSplit split_;
};

// An ever-growing counter cell ("requestCount", "dnsQueryCount") shown at
// most once per 300 ms: the first change after a quiet time shows 300 ms
// later, the newest value always. While not `active` (the card hidden)
// nothing is shown; becoming active shows the newest at once.
class ThrottledCount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cell READ cell WRITE setCell NOTIFY cellChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(double count READ count NOTIFY countChanged)
public:
    static constexpr std::chrono::milliseconds kPeriod{300};

    explicit ThrottledCount(QObject *parent = nullptr);
    ~ThrottledCount() override;

    QString cell() const { return cell_; }
    void setCell(const QString &cell);
    bool active() const { return active_; }
    void setActive(bool active);
    double count() const { return double(count_); }

signals:
    void cellChanged();
    void activeChanged();
    void countChanged();

private:
    void seen(qint64 value);
    void show(qint64 value);

    QString cell_;
    std::unique_ptr<bind::Watch<qint64>> watch_;
    QTimer timer_;
    bool active_ = true;
    bool read_ = false;
    qint64 count_ = 0;
    qint64 latest_ = 0;
};

// The rows of the table card (at most 100): one role, `cells`, a list of
// cell maps (dashboardCellOf) in the columns' order. Rows change in place;
// only a change of length inserts or removes at the end.
class DashboardTableRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;
    static constexpr int kCellsRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{kCellsRole, "cells"}}; }
    void setRows(QList<QVariantList> rows);
    const QList<QVariantList> &rows() const { return rows_; }

signals:
    void countChanged();

private:
    QList<QVariantList> rows_;
};

// The connections table card's state.
class ConnectionsTableState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(veltrin::views::DashboardConnections *connections READ connections CONSTANT)
    // 0 connections, 1 requests, 2 DNS queries.
    Q_PROPERTY(int feed READ feed NOTIFY feedChanged)
    Q_PROPERTY(QString tableId READ tableId NOTIFY feedChanged)
    // The table's width; the rows and header are inset 0.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    // One map per column: id, title, width, x, alignEnd, resizable.
    Q_PROPERTY(QVariantList columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList borders READ borders NOTIFY layoutChanged)
    Q_PROPERTY(QAbstractListModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString sortColumn READ sortColumn NOTIFY sortChanged)
    Q_PROPERTY(bool sortDescending READ sortDescending NOTIFY sortChanged)
    // How many snapshots of a buffer were taken (each one a table update).
    Q_PROPERTY(int snapshots READ snapshots NOTIFY rowsChanged)
public:
    static constexpr int kMaxRows = 100;
    static constexpr std::chrono::milliseconds kSnapshotPeriod{300};

    explicit ConnectionsTableState(QObject *parent = nullptr);
    ~ConnectionsTableState() override;

    QQuickItem *host() const { return connections_.host(); }
    void setHost(QQuickItem *host);
    DashboardConnections *connections() { return &connections_; }
    int feed() const { return int(feed_); }
    QString tableId() const;
    double width() const { return width_; }
    void setWidth(double width);
    QVariantList columns() const { return columnMaps_; }
    int columnCount() const { return int(columns_.size()); }
    QVariantList borders() const { return borderMaps_; }
    QAbstractListModel *rows() { return &rows_; }
    const DashboardTableRows &tableRows() const { return rows_; }
    QString sortColumn() const { return sort_ ? sort_->column : QString(); }
    bool sortDescending() const { return sort_ && sort_->descending; }
    int snapshots() const { return snapshots_; }

    // A tab: the requests and DNS tables show their buffer at once; the
    // connections tab polls at once and then every second.
    Q_INVOKABLE void select(int feed);
    Q_INVOKABLE void tapColumn(const QString &column);
    Q_INVOKABLE void resizeColumn(int index, double delta);
    Q_INVOKABLE void saveColumnWidths();
    Q_INVOKABLE void resetColumnWidths();

signals:
    void hostChanged();
    void feedChanged();
    void layoutChanged();
    void sortChanged();
    void rowsChanged();

private:
    void bufferChanged(DashboardFeed feed);
    void takeSnapshot();
    void relayout();
    void showRows();
    QList<ui::TableColumn> tableColumns() const;

    l10n::LocalizationsObject texts_;
    DashboardConnections connections_;
    std::unique_ptr<sheets::RouteMotionHold> hold_;
    QTimer snapshotTimer_;
    DashboardFeed feed_ = DashboardFeed::connections;
    double width_ = 0;
    QList<TrackerInfo> requests_;
    QList<DnsQuery> queries_;
    QList<DashboardColumn> columns_;
    QList<double> widths_;
    QHash<QString, ui::SavedColumnWidths> saved_;
    QVariantList columnMaps_;
    QVariantList borderMaps_;
    std::optional<kit::RecordSort> sort_;
    kit::RecordSorter<TrackerInfo> trackerSorter_;
    kit::RecordSorter<DnsQuery> dnsSorter_;
    DashboardTableRows rows_;
    int snapshots_ = 0;
    // Last: a watch tells a value it already has while it is made, and
    // its listener reads the feed and the timer above.
    bind::Watch<FixedList<TrackerInfo>> requestsWatch_;
    bind::Watch<FixedList<DnsQuery>> dnsWatch_;
};

} // namespace veltrin::views
