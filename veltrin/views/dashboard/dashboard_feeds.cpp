/*
 * Supplies the dashboard's live table and counters, from reading the data to the cells of each
 * row. DashboardConnections polls either the full connection list or its count, and ThrottledCount
 * slows down a watched number. ConnectionsTableState shows one of three feeds: live connections
 * arrive through connectionsChanged, while requests and DNS queries are copied from watched
 * buffers by takeSnapshot(). relayout() builds columns, titles and widths and then calls
 * showRows(), which sorts the records, cuts them to kMaxRows and hands the cells to
 * DashboardTableRows. Cells are matched to columns by position, so any change of columns_ must be
 * followed by showRows().
 */
#include "veltrin/views/dashboard/dashboard_feeds.h"

#include "veltrin/bind/core_calls.h"
#include "veltrin/bind/dashboard_calls.h"
#include "veltrin/bind/view_calls.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/time_text.h"
#include "veltrin/common/worker.h"
#include "veltrin/l10n/enum_labels.h"
#include "veltrin/payloads/group.h"
#include "veltrin/sheets/route_settling.h"
#include "veltrin/views/connection/tracker_columns.h"
#include "veltrin/views/dashboard/dashboard_style.h"

#include <QTextBoundaryFinder>
#include <qcoro/qcorotask.h>

#include <algorithm>

namespace veltrin::views {

namespace {

// The two waits between polls, chosen by setListWanted(): the full list is read every second, the
// count alone every two.
constexpr std::chrono::milliseconds kListInterval{1000};
constexpr std::chrono::milliseconds kCountInterval{2000};

// The title stays empty here; relayout() fills it from the key in the current language.
// descendingFirst is handed to nextRecordSort() by tapColumn(), and is set for times and amounts.
DashboardColumn fixed(const char *id, const char *key, double width, DashboardCell cell, bool descendingFirst = false,
                      bool alignEnd = false) {
    return {{QString::fromLatin1(id), QString(), width, 0, alignEnd, true}, key, cell, descendingFirst};
}

DashboardColumn flexible(const char *id, const char *key, double flex, DashboardCell cell) {
    return {{QString::fromLatin1(id), QString(), std::nullopt, flex, false, true}, key, cell, false};
}

QVariantMap cell(const QString &text, const char *tone = "") {
    return {{QStringLiteral("text"), text}, {QStringLiteral("tone"), QString::fromLatin1(tone)}};
}

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

// The first grapheme of a name, "?" for none.
QString firstGrapheme(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // Cutting at a grapheme boundary keeps a character made of several UTF-16 units whole, such as
    // an emoji. The finder returns -1 when it has no boundary, and the first unit is taken then.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

QString timeOf(const DateTime &time) { return showTime(time.toLocal().toQDateTime()).trimmed(); }

// The first entry of the chain counts as the exit. An empty chain gives an empty string, which the
// cell shows as a muted dash.
QString exitOf(const TrackerInfo &info) { return info.chains().isEmpty() ? QString() : info.chains().first(); }

} // namespace

const char *dashboardFeedLabelKey(DashboardFeed feed) {
    switch (feed) {
    case DashboardFeed::connections:
        return "liveConnections";
    case DashboardFeed::requests:
        return "recentRequests";
    case DashboardFeed::dns:
        return "dnsQueries";
    }
    return "";
}

ConnectionSplit connectionSplitOf(const QList<TrackerInfo> &connections) {
    ConnectionSplit split;
    for (const TrackerInfo &info : connections) {
        if (info.metadata().network().compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0)
            ++split.tcp;
    }
    // Whatever is not TCP counts as UDP, so the two parts add up to the size of the list: 10
    // connections with 7 TCP give 3 UDP.
    split.udp = int(connections.size()) - split.tcp;
    return split;
}

void sortNewestFirst(QList<TrackerInfo> &connections) {
    // The arguments are swapped to put the latest start first. Being stable, the sort leaves
    // connections with equal starts in the order they were read.
    std::stable_sort(connections.begin(), connections.end(),
                     [](const TrackerInfo &a, const TrackerInfo &b) { return b.start().isBefore(a.start()); });
}

double connectionsTabHeight(DashboardDensity density) { return density == DashboardDensity::compact ? 32 : 36; }

double connectionsRowHeight(DashboardDensity density) { return density == DashboardDensity::compact ? 32 : 34; }

double connectionsTableTop(DashboardDensity density, double scale) {
    const double tab = connectionsTabHeight(density);
    // The inset makes a tab with fully round ends share its corner centre with the card. Only the
    // tab height is scaled: a compact tab is 32 high, so the table starts at radius - 16 + 32 +
    // 12, the radius plus 28, at scale 1, and at the radius plus 44 at scale 1.5.
    const double inset = dashboardCardRadius(density) - tab / 2;
    return inset + tab * scale + 12;
}

double connectionsTableMinHeight(DashboardDensity density, double scale) {
    // Room for three rows and 32 more, all scaled: 32 * 3 + 32 = 128 in the compact density and 34
    // * 3 + 32 = 134 otherwise, below the table's top.
    return connectionsTableTop(density, scale) + (connectionsRowHeight(density) * 3 + 32) * scale;
}

QList<DashboardColumn> dashboardConnectionColumns(double width) {
    // Columns appear in steps. Below 620 there are five; from 620 protocol and duration join, and
    // from 880 also the rule, with wider fixed columns. At 620 the fixed widths add up to 140 + 46
    // + 100 + 70 + 70 + 64 = 490, and at 880 to 564.
    const bool wide = width >= 620;
    const bool wider = width >= 880;
    using C = DashboardCell;
    QList<DashboardColumn> columns;
    columns.append(fixed("source", "source", wider ? 160 : 140, C::source));
    columns.append(flexible("target", "target", wider ? 1.3 : 1.0, C::target));
    if (wide)
        columns.append(fixed("protocol", "protocol", wider ? 52 : 46, C::muted));
    if (wider)
        columns.append(flexible("rule", "rule", 1, C::rule));
    columns.append(fixed("exit", "outboundExit", wider ? 120 : 100, C::exit));
    columns.append(fixed("download", "download", wider ? 80 : 70, C::number, true, true));
    columns.append(fixed("upload", "upload", wider ? 80 : 70, C::number, true, true));
    if (wide)
        columns.append(fixed("duration", "duration", wider ? 72 : 64, C::mutedNumber, true, true));
    return columns;
}

QList<DashboardColumn> dashboardRequestColumns() {
    using C = DashboardCell;
    return {fixed("time", "time", 76, C::mutedNumber, true), fixed("source", "source", 140, C::source),
            flexible("target", "target", 1.2, C::target),    flexible("rule", "rule", 1, C::rule),
            fixed("exit", "outboundExit", 100, C::exit),     fixed("traffic", "traffic", 64, C::number, true, true)};
}

QList<DashboardColumn> dashboardDnsColumns() {
    using C = DashboardCell;
    return {
        fixed("time", "time", 76, C::mutedNumber, true), flexible("domain", "domain", 1.3, C::domain),
        fixed("type", "ipType", 60, C::muted),           fixed("initiator", "initiatorShort", 52, C::muted),
        flexible("result", "result", 1, C::dnsResult),   fixed("elapsed", "elapsed", 72, C::mutedNumber, true, true)};
}

QVariant dashboardSortValue(const TrackerInfo &info, const QString &column) {
    using S = TrackerSortKey;
    static const QHash<QString, S> keys{
        {QStringLiteral("time"), S::start},       {QStringLiteral("target"), S::target},
        {QStringLiteral("protocol"), S::network}, {QStringLiteral("rule"), S::rule},
        {QStringLiteral("exit"), S::exit},        {QStringLiteral("download"), S::download},
        {QStringLiteral("upload"), S::upload},    {QStringLiteral("traffic"), S::traffic},
        {QStringLiteral("duration"), S::duration}};
    // Source has no entry in the table of keys: it sorts by the process name in lower case, so
    // letter case does not split the order. An id found in neither place gives an invalid value.
    if (column == QLatin1String("source"))
        return info.metadata().process().toLower();
    const auto key = keys.constFind(column);
    return key == keys.cend() ? QVariant() : trackerSortValue(info, *key);
}

// Sorting uses raw values rather than the cell texts: as numbers 9 comes before 10, while the
// texts "9 ms" and "10 ms" would sort the other way round. The result column sorts by the query's
// summary, which is not the text dashboardCellOf() picks for it.
QVariant dashboardSortValue(const DnsQuery &query, const QString &column) {
    if (column == QLatin1String("time"))
        return query.time().microsecondsSinceEpoch();
    if (column == QLatin1String("domain"))
        return query.domain().toLower();
    if (column == QLatin1String("type"))
        return query.type();
    if (column == QLatin1String("initiator"))
        return query.initiator() ? l10n::enumLabel(l10n::LabelledEnum::dnsQueryInitiator, int(*query.initiator()))
                                 : QString();
    if (column == QLatin1String("result"))
        return query.summary().toLower();
    if (column == QLatin1String("elapsed"))
        return query.delay();
    return {};
}

QVariantMap dashboardCellOf(const TrackerInfo &info, const DashboardColumn &column, const DateTime &now) {
    const QString &id = column.column.id;
    // The cell kind decides the content, and only the two number kinds go on to look at the column
    // id. A muted cell therefore shows the network whatever its column is, which fits because
    // protocol is the only muted column in the tracker tables.
    switch (column.cell) {
    case DashboardCell::source: {
        const QString process = info.metadata().process();
        QVariantMap out = cell(orDash(process), "emphasized");
        out.insert(QStringLiteral("badge"), firstGrapheme(process));
        return out;
    }
    case DashboardCell::target:
        return cell(orDash(info.title()));
    case DashboardCell::rule:
        // Trimming removes the joining space when the rule or its payload is empty; with both
        // empty the cell shows a dash.
        return cell(orDash((info.rule() + u' ' + info.rulePayload()).trimmed()));
    case DashboardCell::exit: {
        const QString exit = exitOf(info);
        return cell(orDash(exit), exit.isEmpty() || isBuiltinOutbound(exit) ? "muted" : "");
    }
    case DashboardCell::muted:
        return cell(orDash(info.metadata().network().toUpper()), "muted");
    case DashboardCell::number:
    case DashboardCell::mutedNumber:
        break;
    case DashboardCell::domain:
    case DashboardCell::dnsResult:
        return cell(QString());
    }
    // An id that none of the branches knows leaves the text empty. The duration is measured
    // against the caller's `now`, so it grows between polls although the record itself stays the
    // same.
    QString text;
    if (id == QLatin1String("download"))
        text = dashboardTraffic(double(info.download()));
    else if (id == QLatin1String("upload"))
        text = dashboardTraffic(double(info.upload()));
    else if (id == QLatin1String("traffic"))
        text = dashboardTraffic(double(info.upload() + info.download()));
    else if (id == QLatin1String("time"))
        text = timeOf(info.start());
    else if (id == QLatin1String("duration"))
        text = trackerDurationText(
            std::chrono::microseconds(now.microsecondsSinceEpoch() - info.start().microsecondsSinceEpoch()));
    return cell(text, column.cell == DashboardCell::mutedNumber ? "muted" : "");
}

QVariantMap dashboardCellOf(const DnsQuery &query, const DashboardColumn &column) {
    // Unlike the tracker cells, these are chosen by column id. The result column has no test of
    // its own: any id not matched above ends up in the result code at the bottom.
    const QString &id = column.column.id;
    if (id == QLatin1String("time"))
        return cell(timeOf(query.time()), "muted");
    if (id == QLatin1String("domain"))
        return cell(orDash(query.domain()), "emphasized");
    if (id == QLatin1String("type"))
        return cell(orDash(query.type()), "muted");
    if (id == QLatin1String("initiator"))
        return cell(query.initiator() ? l10n::enumLabel(l10n::LabelledEnum::dnsQueryInitiator, int(*query.initiator()))
                                      : QStringLiteral("—"),
                    "muted");
    if (id == QLatin1String("elapsed"))
        return cell(QString::number(query.delay()) + QStringLiteral(" ms"), "muted");
    // An error text wins over a failure code, and both win over the answers. Only the first answer
    // is shown, a dash if there is none, and the cached mark is set for this last case alone.
    if (!query.error().isEmpty())
        return cell(query.error(), "error");
    if (query.hasFailureRcode())
        return cell(query.rcode(), "warning");
    QVariantMap out = cell(orDash(query.answers().value(0)));
    out.insert(QStringLiteral("cached"), query.cached());
    return out;
}

// The polls.

DashboardConnections::DashboardConnections(QObject *parent)
    : QObject(parent), lifetime_(std::make_unique<Lifetime>()),
      polling_(QStringLiteral("DashboardConnections"), kCountInterval,
               [this](kit::ActivePolling::IsCurrent isCurrent) { return poll(std::move(isCurrent)); }) {}

// A poll may still be suspended when the object goes away. Ending the lifetime makes it stop at
// its next `co_await alive` instead of going on to use the members.
DashboardConnections::~DashboardConnections() { lifetime_->end(); }

void DashboardConnections::setHost(QQuickItem *host) {
    if (host == polling_.host())
        return;
    polling_.setHost(host);
    // The hold is bound to one item, so it is replaced together with the host. Without a host
    // there is no hold, and poll() stores its results at once.
    hold_ = host ? std::make_unique<sheets::RouteMotionHold>(host) : nullptr;
    emit hostChanged();
}

void DashboardConnections::setListWanted(bool wanted) {
    if (wanted == listWanted_)
        return;
    listWanted_ = wanted;
    // Changes only the wait between polls. The list already held stays until clearList() or a
    // later store, and a caller that wants a poll at once must restart the polling itself, as
    // select() does.
    polling_.setInterval(wanted ? kListInterval : kCountInterval);
    emit listWantedChanged();
}

void DashboardConnections::clearList() { store({}, {}); }

void DashboardConnections::setCount(int count) {
    if (count == count_)
        return;
    count_ = count;
    emit countChanged();
}

void DashboardConnections::store(QList<TrackerInfo> connections, ConnectionSplit split) {
    // Only a repeated empty state is silent. A list with entries is announced on each poll even if
    // it is the same, which lets the table recompute its durations.
    if (connections.isEmpty() && connections_.isEmpty() && split == split_)
        return;
    connections_ = std::move(connections);
    split_ = split;
    emit connectionsChanged();
}

QCoro::Task<void> DashboardConnections::poll(kit::ActivePolling::IsCurrent isCurrent) {
    // Taken before the first wait, while the object surely exists. After each wait on outside work
    // `co_await alive` has to come first, before any member is touched.
    const Alive alive = lifetime_->alive();
    // An update of the shown list waits while the card's route moves; a
    // newer one replaces it.
    const auto whenSettled = [this](std::function<void()> update) {
        if (hold_)
            hold_->updateWhenRouteSettled(std::move(update));
        else
            update();
    };
    try {
        if (listWanted_) {
            QCoro::Task<std::optional<QList<TrackerInfo>>> reading = bind::dashboard::connectionsWhileConnected();
            std::optional<QList<TrackerInfo>> connections = co_await reading;
            co_await alive;
            // No value is different from an empty list: it sets the count to 0 at once, and the
            // rows are emptied only if there are some and this poll is still current.
            if (!connections) {
                setCount(0);
                if (!connections_.isEmpty() && isCurrent())
                    whenSettled([this] { store({}, {}); });
            } else if (isCurrent()) {
                // Some 30,000 records are ordered and split on a worker, not
                // between two frames.
                QCoro::Task<std::pair<QList<TrackerInfo>, ConnectionSplit>> ordering =
                    runInWorker([list = std::move(*connections)]() mutable {
                        sortNewestFirst(list);
                        const ConnectionSplit split = connectionSplitOf(list);
                        return std::pair<QList<TrackerInfo>, ConnectionSplit>(std::move(list), split);
                    });
                std::pair<QList<TrackerInfo>, ConnectionSplit> ordered = co_await ordering;
                co_await alive;
                // Asked a second time because the ordering took time as well, and the poll may
                // have been replaced meanwhile. The count is set right away, while the list can
                // wait for the route to settle, so for a moment the count may be ahead of the
                // rows.
                if (isCurrent()) {
                    setCount(int(ordered.first.size()));
                    whenSettled([this, list = std::move(ordered.first), split = ordered.second]() mutable {
                        store(std::move(list), split);
                    });
                }
            }
        } else {
            QCoro::Task<std::optional<qint64>> counting = bind::dashboard::connectionCountWhileConnected();
            const std::optional<qint64> count = co_await counting;
            co_await alive;
            if (!count) {
                setCount(0);
                if (!connections_.isEmpty() && isCurrent())
                    whenSettled([this] { store({}, {}); });
            } else if (isCurrent()) {
                setCount(int(*count));
            }
        }
    } catch (const LifetimeEnded &) {
        // Passing this on skips the lines after the try block, which would otherwise change an
        // object that no longer exists.
        throw;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("dashboard connections error: ") + compactError(error),
                          bind::coreCallFailureLevel(error));
    }
    // A failed poll is counted too, after its error was logged; the count and list from the poll
    // before it stay as they were.
    ++polls_;
    emit pollsChanged();
}

// The throttled counters.

ThrottledCount::ThrottledCount(QObject *parent) : QObject(parent) {
    // The timer is started by a new value and not restarted by those that follow. If 5, 6 and 7
    // arrive within one period, only 7 is shown, when the period ends.
    timer_.setSingleShot(true);
    timer_.setInterval(kPeriod);
    connect(&timer_, &QTimer::timeout, this, [this] { show(latest_); });
}

ThrottledCount::~ThrottledCount() = default;

void ThrottledCount::setCell(const QString &cell) {
    if (cell == cell_)
        return;
    cell_ = cell;
    // Reset before the new watch exists, so the first value of the new cell is shown without
    // delay. Stopping the timer drops a pending update that would still show the old cell's value.
    read_ = false;
    timer_.stop();
    watch_ = std::make_unique<bind::Watch<qint64>>(this, cell, [this](const qint64 &value) { seen(value); });
    emit cellChanged();
}

void ThrottledCount::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    // While inactive, seen() goes on recording the latest value but starts no timer. Turning
    // active again shows that value at once. The very first value of a cell is shown in either
    // state.
    if (!active)
        timer_.stop();
    else
        show(latest_);
    emit activeChanged();
}

void ThrottledCount::seen(qint64 value) {
    // The first value is read at once; later ones wait for the period.
    if (!read_) {
        read_ = true;
        latest_ = value;
        show(value);
        return;
    }
    latest_ = value;
    if (active_ && !timer_.isActive())
        timer_.start();
}

void ThrottledCount::show(qint64 value) {
    if (value == count_)
        return;
    count_ = value;
    emit countChanged();
}

// The table card.

QVariant DashboardTableRows::data(const QModelIndex &index, int role) const {
    // A row is one value under a single role: the list of its cells in column order.
    if (role != kCellsRole || index.row() < 0 || index.row() >= rows_.size())
        return {};
    return rows_.at(index.row());
}

void DashboardTableRows::setRows(QList<QVariantList> rows) {
    const qsizetype before = rows_.size();
    const qsizetype after = rows.size();
    // Rows are matched by position, not by record. The surplus is removed first, the common part
    // compared next and new rows added last: going from 5 rows to 3 removes rows 3 and 4 and
    // compares 0 to 2. Each change of length sits between its begin and end call, as Qt's models
    // require.
    if (after < before) {
        beginRemoveRows({}, int(after), int(before - 1));
        rows_.resize(after);
        endRemoveRows();
    }
    // Only rows whose texts changed are redrawn: a poll that changed
    // nothing draws no frame.
    const qsizetype kept = std::min(before, after);
    // The start values mean that nothing changed, and `last` staying at -1 suppresses the signal.
    // Otherwise one range covers all changes: if rows 1 and 4 differ, rows 1 to 4 are reported.
    qsizetype first = kept;
    qsizetype last = -1;
    for (qsizetype i = 0; i < kept; ++i) {
        if (rows_[i] == rows[i])
            continue;
        rows_[i] = rows[i];
        first = std::min(first, i);
        last = i;
    }
    if (last >= 0)
        emit dataChanged(index(int(first)), index(int(last)), {kCellsRole});
    if (after > before) {
        beginInsertRows({}, int(before), int(after - 1));
        rows_.append(rows.mid(before));
        endInsertRows();
    }
    if (after != before)
        emit countChanged();
}

ConnectionsTableState::ConnectionsTableState(QObject *parent)
    : QObject(parent),
      requestsWatch_(this, QStringLiteral("requests"),
                     [this](const FixedList<TrackerInfo> &) { bufferChanged(DashboardFeed::requests); }),
      dnsWatch_(this, QStringLiteral("dnsQueries"),
                [this](const FixedList<DnsQuery> &) { bufferChanged(DashboardFeed::dns); }) {
    connections_.setListWanted(true);
    snapshotTimer_.setSingleShot(true);
    snapshotTimer_.setInterval(kSnapshotPeriod);
    connect(&snapshotTimer_, &QTimer::timeout, this, [this] {
        if (hold_)
            hold_->updateWhenRouteSettled([this] { takeSnapshot(); });
        else
            takeSnapshot();
    });
    // The polled list matters only on the live tab. On the other tabs the signal is ignored, as
    // when select() clears the list after switching the feed.
    connect(&connections_, &DashboardConnections::connectionsChanged, this, [this] {
        if (feed_ == DashboardFeed::connections)
            showRows();
    });
    // Titles are looked up in relayout(), and the rows it rebuilds contain translated labels as
    // well, so a change of language needs the whole pass.
    connect(&texts_, &l10n::LocalizationsObject::localeChanged, this, &ConnectionsTableState::relayout);
    relayout();
}

ConnectionsTableState::~ConnectionsTableState() { snapshotTimer_.stop(); }

void ConnectionsTableState::setHost(QQuickItem *host) {
    // The host is kept by connections_ alone and compared there. This class has its own hold
    // besides, for the snapshots of the two buffers.
    if (host == connections_.host())
        return;
    connections_.setHost(host);
    hold_ = host ? std::make_unique<sheets::RouteMotionHold>(host) : nullptr;
    emit hostChanged();
}

QString ConnectionsTableState::tableId() const {
    // The id is the key under which column widths are stored and cached in saved_, so each feed
    // keeps its own. Changing one of these strings would lose the widths saved under it.
    switch (feed_) {
    case DashboardFeed::connections:
        return QStringLiteral("dashboard.connections");
    case DashboardFeed::requests:
        return QStringLiteral("dashboard.requests");
    case DashboardFeed::dns:
        return QStringLiteral("dashboard.dns");
    }
    return {};
}

void ConnectionsTableState::setWidth(double width) {
    if (width == width_)
        return;
    width_ = width;
    relayout();
}

void ConnectionsTableState::select(int feed) {
    if (feed < 0 || feed > int(DashboardFeed::dns) || feed == int(feed_))
        return;
    // Set before clearList(), whose signal would otherwise redraw the live table on the way out.
    // Clearing releases the records, and the live tab then starts empty until its next poll.
    feed_ = DashboardFeed(feed);
    // Each tab starts unsorted.
    sort_.reset();
    const bool live = feed_ == DashboardFeed::connections;
    if (!live)
        connections_.clearList();
    connections_.setListWanted(live);
    emit feedChanged();
    emit sortChanged();
    // relayout() has to come first so that the snapshot's cells are made for the new columns. On
    // the live tab takeSnapshot() returns without doing anything, as its rows come from the poll.
    relayout();
    takeSnapshot();
    // Back on the live tab: a poll at once, then every second. Leaving it
    // keeps the loop; its next wait is 2 seconds.
    if (live)
        connections_.polling().restartPolling();
}

void ConnectionsTableState::bufferChanged(DashboardFeed feed) {
    // A running timer is left alone, so a steady stream of changes still gives one snapshot per
    // period instead of pushing it back forever. Changes to a feed that is not selected are
    // ignored; select() takes a fresh snapshot anyway.
    if (feed == feed_ && !snapshotTimer_.isActive())
        snapshotTimer_.start();
}

void ConnectionsTableState::takeSnapshot() {
    if (feed_ == DashboardFeed::requests) {
        const FixedList<TrackerInfo> *buffer = requestsWatch_.value();
        // With no value in the watch yet, the list is simply empty. The copy is then reversed to
        // put the buffer's last record on top, which is the order of the unsorted table.
        requests_ = buffer ? buffer->list() : QList<TrackerInfo>();
        std::reverse(requests_.begin(), requests_.end());
    } else if (feed_ == DashboardFeed::dns) {
        const FixedList<DnsQuery> *buffer = dnsWatch_.value();
        queries_ = buffer ? buffer->list() : QList<DnsQuery>();
        std::reverse(queries_.begin(), queries_.end());
    } else {
        return;
    }
    ++snapshots_;
    showRows();
}

QList<ui::TableColumn> ConnectionsTableState::tableColumns() const {
    QList<ui::TableColumn> out;
    out.reserve(columns_.size());
    for (const DashboardColumn &column : columns_)
        out.append(column.column);
    return out;
}

void ConnectionsTableState::relayout() {
    switch (feed_) {
    case DashboardFeed::connections:
        columns_ = dashboardConnectionColumns(width_);
        break;
    case DashboardFeed::requests:
        columns_ = dashboardRequestColumns();
        break;
    case DashboardFeed::dns:
        columns_ = dashboardDnsColumns();
        break;
    }
    for (DashboardColumn &column : columns_)
        column.column.title = texts_.text(QString::fromLatin1(column.titleKey));
    const QString id = tableId();
    // Read once per table, on first use.
    if (!saved_.contains(id))
        saved_.insert(id, bind::savedTableColumnWidths(id));
    const QList<ui::TableColumn> tableColumns = this->tableColumns();
    widths_ = ui::tableColumnWidths(tableColumns, saved_.value(id), width_);
    QVariantList maps;
    // Each column starts where the widths before it end: widths of 140, 300 and 100 give x values
    // of 0, 140 and 440.
    double x = 0;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const ui::TableColumn &c = columns_[i].column;
        maps.append(QVariantMap{{QStringLiteral("id"), c.id},
                                {QStringLiteral("title"), c.title},
                                {QStringLiteral("width"), widths_.value(i)},
                                {QStringLiteral("x"), x},
                                {QStringLiteral("alignEnd"), c.alignEnd},
                                {QStringLiteral("resizable"), c.resizable}});
        x += widths_.value(i);
    }
    columnMaps_ = maps;
    QVariantList borders;
    for (const ui::TableBorder &border : ui::tableResizeBorders(tableColumns, widths_))
        borders.append(
            QVariantMap{{QStringLiteral("column"), border.column}, {QStringLiteral("offset"), border.offset}});
    borderMaps_ = borders;
    // The new columns are announced before the rows are rebuilt to fit them.
    emit layoutChanged();
    showRows();
}

void ConnectionsTableState::showRows() {
    QList<QVariantList> rows;
    const auto cellsOf = [this](const auto &record, const auto &makeCell) {
        QVariantList cells;
        cells.reserve(columns_.size());
        for (const DashboardColumn &column : columns_)
            cells.append(makeCell(record, column));
        return cells;
    };
    if (feed_ == DashboardFeed::dns) {
        const QString column = sortColumn();
        // The whole list is sorted before the cut to kMaxRows, so the rows on top are the first
        // among all records and not just among those that would have fitted.
        const QList<DnsQuery> sorted = dnsSorter_.sort(
            queries_, [column](const DnsQuery &query) { return dashboardSortValue(query, column); }, sort_);
        for (qsizetype i = 0; i < std::min<qsizetype>(sorted.size(), kMaxRows); ++i)
            rows.append(
                cellsOf(sorted[i], [](const DnsQuery &q, const DashboardColumn &c) { return dashboardCellOf(q, c); }));
    } else {
        const QList<TrackerInfo> &records =
            feed_ == DashboardFeed::connections ? connections_.connections() : requests_;
        const QString column = sortColumn();
        const QList<TrackerInfo> sorted = trackerSorter_.sort(
            records, [column](const TrackerInfo &info) { return dashboardSortValue(info, column); }, sort_);
        // One moment is used for all rows, so that their durations are comparable with each other.
        const DateTime now = DateTime::now();
        for (qsizetype i = 0; i < std::min<qsizetype>(sorted.size(), kMaxRows); ++i)
            rows.append(cellsOf(sorted[i], [&now](const TrackerInfo &info, const DashboardColumn &c) {
                return dashboardCellOf(info, c, now);
            }));
    }
    rows_.setRows(std::move(rows));
    emit rowsChanged();
}

void ConnectionsTableState::tapColumn(const QString &column) {
    for (const DashboardColumn &c : columns_) {
        if (c.column.id != column)
            continue;
        // The next sort depends on the current one, the tapped column and its preferred first
        // direction. An id that is not among the current columns changes nothing.
        sort_ = kit::nextRecordSort(sort_, column, c.descendingFirst);
        emit sortChanged();
        showRows();
        return;
    }
}

void ConnectionsTableState::resizeColumn(int index, double delta) {
    if (index < 0 || index >= columns_.size())
        return;
    const QString id = tableId();
    const QList<ui::TableColumn> tableColumns = this->tableColumns();
    // Only the cached widths change here, and relayout() applies them. Nothing is stored until
    // saveColumnWidths() is called, so the steps of a drag cause no write.
    saved_[id] = ui::resizedTableColumns(tableColumns, widths_, saved_.value(id), index, delta);
    relayout();
}

void ConnectionsTableState::saveColumnWidths() { bind::saveTableColumnWidths(tableId(), saved_.value(tableId())); }

void ConnectionsTableState::resetColumnWidths() {
    // Without saved widths relayout() falls back to the columns' own sizes. The empty entry is
    // then stored as well, or the old widths would return when they are next read.
    saved_[tableId()].clear();
    relayout();
    saveColumnWidths();
}

} // namespace veltrin::views
