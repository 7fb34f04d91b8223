/*
 * Supplies what sets the log, DNS and request feeds apart: how an entry becomes the map its
 * delegate reads, which tone it gets and which key throttles its page. Each page object creates a
 * FeedListOf over its own traits and hands it to FeedList, which forwards QML's calls to it. The
 * request feed also sorts its rows by a tracker table and shows them again when that table's sort
 * or layout changes.
 */
#include "veltrin/views/traffic/feeds.h"

#include "veltrin/common/enum_support.h"
#include "veltrin/common/time_text.h"
#include "veltrin/l10n/enum_labels.h"
#include "veltrin/records/record_view.h"
#include "veltrin/views/connection/live_connections.h"
#include "veltrin/views/connection/tracker_detail.h"

namespace veltrin::views {

namespace {

// Each page is throttled on its own: two pages of one feed (the feeds page
// and a dashboard sheet) update apart.
TaskTag pageTag(FunctionTag tag, const void *page) {
    // The page's address serves as the key, so it tells apart pages that exist at the same time
    // and means nothing beyond their lifetime.
    return TaskTag(wireName(tag), {QString::number(quintptr(page), 16)});
}

QString toneName(RecordTone tone) { return wireName(tone); }

} // namespace

// A failure outranks the delay, so a failed query of 20 is still an error. Both limits belong to
// the worse tone: 149 is a success, 150 a warning, 499 still a warning and 500 an error.
DelayTone dnsDelayTone(qint64 delay, bool failed) {
    if (failed || delay >= 500)
        return DelayTone::error;
    if (delay >= 150)
        return DelayTone::warning;
    return DelayTone::success;
}

RecordTone logTone(LogLevel level) {
    switch (level) {
    case LogLevel::warning:
        return RecordTone::warning;
    case LogLevel::error:
        return RecordTone::error;
    // Any level without a case of its own, a newly added one included, shows as neutral.
    default:
        return RecordTone::neutral;
    }
}

QString dnsTypeKind(const QString &type) {
    // Upper case first, so "aaaa" and "AAAA" give the same kind. SVCB shares the HTTPS kind, and
    // an empty or unlisted type ends up as "other".
    const QString upper = type.toUpper();
    if (upper == u"A")
        return QStringLiteral("a");
    if (upper == u"AAAA")
        return QStringLiteral("aaaa");
    if (upper == u"HTTPS" || upper == u"SVCB")
        return QStringLiteral("https");
    return QStringLiteral("other");
}

TaskTag LogFeedTraits::throttleTag(const void *page) { return pageTag(FunctionTag::logs, page); }

QVariantMap LogFeedTraits::rowOf(const Log &log) {
    const LogPayload parsed = LogPayload::parse(log.payload);
    QVariantMap row{{QStringLiteral("level"), wireName(log.logLevel)},
                    {QStringLiteral("tone"), toneName(logTone(log.logLevel))},
                    {QStringLiteral("time"), log.dateTime},
                    {QStringLiteral("tag"), parsed.tag},
                    {QStringLiteral("text"), parsed.payload},
                    {QStringLiteral("routed"), parsed.route.has_value()}};
    // The keys below exist only for a routed line, so a delegate should look at `routed` before it
    // reads them; elsewhere they are undefined in QML.
    if (parsed.route) {
        const LogRoute &route = *parsed.route;
        row.insert(QStringLiteral("destination"), route.destination);
        row.insert(QStringLiteral("error"), route.error);
        row.insert(QStringLiteral("rule"), route.rule);
        row.insert(QStringLiteral("outbound"), route.outbound);
        QStringList source;
        // Empty parts are skipped before joining, so the text never starts or ends with a
        // separator or shows two in a row.
        for (const QString &part : {parsed.tag, route.source, route.sourceDetail})
            if (!part.isEmpty())
                source.append(part);
        row.insert(QStringLiteral("source"), source.join(QStringLiteral("  \u00b7  ")));
    }
    return row;
}

QString DnsFeedTraits::timeText(const DnsQuery &query) { return showFull(query.time().toQDateTime()); }

TaskTag DnsFeedTraits::throttleTag(const void *page) { return pageTag(FunctionTag::dnsQueries, page); }

QVariantMap DnsFeedTraits::rowOf(const DnsQuery &query) {
    const QDateTime time = query.time().toQDateTime();
    const bool failed = query.isFailed();
    // Stays empty when the query names no initiator, so the key is there for each row.
    QString initiator;
    if (query.initiator())
        initiator = l10n::enumLabel(l10n::LabelledEnum::dnsQueryInitiator, int(*query.initiator()));
    // `rcode` is passed on for each query, while `failureRcode` is filled only when the code
    // itself marks a failure; a row can thus show the latter without testing it again.
    return {{QStringLiteral("time"), showFull(time)},
            {QStringLiteral("clock"), showTime(time)},
            {QStringLiteral("domain"), query.domain()},
            {QStringLiteral("type"), query.type()},
            {QStringLiteral("typeKind"), dnsTypeKind(query.type())},
            {QStringLiteral("initiator"), initiator},
            {QStringLiteral("upstream"), query.upstream()},
            {QStringLiteral("cached"), query.cached()},
            {QStringLiteral("answers"), query.answers()},
            {QStringLiteral("rcode"), query.rcode()},
            {QStringLiteral("failureRcode"), query.hasFailureRcode() ? query.rcode() : QString()},
            {QStringLiteral("error"), query.error()},
            {QStringLiteral("failed"), failed},
            {QStringLiteral("summary"), query.summary()},
            {QStringLiteral("resultTags"), query.resultTags()},
            {QStringLiteral("delay"), query.delay()},
            {QStringLiteral("delayTone"), delayToneName(dnsDelayTone(query.delay(), failed))}};
}

QString RequestFeedTraits::timeText(const TrackerInfo &info) { return showFull(info.start().toQDateTime()); }

TaskTag RequestFeedTraits::throttleTag(const void *page) { return pageTag(FunctionTag::requests, page); }

QVariantMap RequestFeedTraits::rowOf(const TrackerInfo &info) { return rec::toVariantMap(info); }

// The core takes the present buffer while it is being built and may call changed() on this page
// before setCore has stored it, so changed() must not use the core.
LogFeed::LogFeed(QObject *parent) : FeedList(parent) { setCore(std::make_unique<FeedListOf<LogFeedTraits>>(*this)); }

DnsFeed::DnsFeed(QObject *parent) : FeedList(parent) { setCore(std::make_unique<FeedListOf<DnsFeedTraits>>(*this)); }

RequestFeed::RequestFeed(QObject *parent) : FeedList(parent) {
    setCore(std::make_unique<FeedListOf<RequestFeedTraits>>(*this));
    // Runs on the filtered entries at each update, not only when the sort changes. The table may
    // be null here, since setTable(nullptr) rearranges too.
    feed().setArrange([this](const QList<TrackerInfo> &records) {
        LiveConnections::Order order = LiveConnections::orderOf(table_);
        // The table's direction is turned round, so what it would put first stands at the end of
        // the feed.
        order.descending = !order.descending;
        return LiveConnections::ordered(records, order);
    });
}

void RequestFeed::setTable(TrackerTable *table) {
    if (table == table_)
        return;
    // Without this the former table would go on rearranging the feed whenever its sort or layout
    // changed.
    if (table_)
        disconnect(table_, nullptr, this, nullptr);
    table_ = table;
    if (table_) {
        connect(table_, &TrackerTable::sortChanged, this, [this] { feed().rearrange(); });
        connect(table_, &TrackerTable::layoutChanged, this, [this] { feed().rearrange(); });
    }
    // The rows take the new table's order before tableChanged goes out, so its listeners already
    // find them rearranged.
    feed().rearrange();
    emit tableChanged();
}

// Searches only the rows on show, so a record that the filter hides or the feed has dropped gives
// an invalid variant, which QML sees as undefined.
QVariant RequestFeed::detailOf(const QString &id) const {
    for (const TrackerInfo &record : feed().shown()) {
        if (record.id() == id)
            return trackerDetailOf(record, [this](const char *key) { return texts_.text(QString::fromLatin1(key)); });
    }
    return {};
}

QString delayToneName(DelayTone tone) {
    switch (tone) {
    case DelayTone::error:
        return QStringLiteral("error");
    case DelayTone::warning:
        return QStringLiteral("warning");
    // Leaves the switch for the shared return below, which also answers for a value outside the
    // three cases.
    case DelayTone::success:
        break;
    }
    return QStringLiteral("success");
}

} // namespace veltrin::views
