/*
 * Filters the stored connections, log lines and DNS queries down to what their views show, and
 * reads connections out of the core's answer. The three list() methods pass their own keyword test
 * and text source to filtered(), which applies both to the records in order. Search texts of
 * connections and log lines come from per-thread caches, so that filtering again after a new
 * record arrives need not rebuild them all.
 */
#include "veltrin/payloads/runtime_lists.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/records/record_impl.h"

#include <unordered_map>

namespace veltrin {

VELTRIN_RECORD_IMPL(TrackerInfosState, VELTRIN_TRACKER_INFOS_STATE_FIELDS)
VELTRIN_RECORD_IMPL(LogsState, VELTRIN_LOGS_STATE_FIELDS)
VELTRIN_RECORD_IMPL(DnsQueriesState, VELTRIN_DNS_QUERIES_STATE_FIELDS)

namespace {

// The search text of a connection, computed once per record object: records
// never change, and the cache holds them weakly.
SearchTextCache &trackerInfoSearchTexts() {
    // One cache per thread needs no lock; the returned reference must therefore stay on the
    // calling thread.
    thread_local SearchTextCache cache;
    return cache;
}

// Log lines are plain values, so their texts are keyed by the payload's
// shared storage (copies of a line share it) and level: the text depends on
// nothing else. An entry pins its payload; entries whose payload nobody
// else holds any more are dropped as the table grows.
class LogSearchTexts {
public:
    QString textFor(const Log &log) {
        // The address stands for the payload's content without hashing the text. That holds only
        // while the storage lives, which the entry's pin ensures.
        const Key key{log.payload.constData(), int(log.logLevel)};
        if (const auto found = entries_.find(key); found != entries_.end())
            return found->second.text;
        // The limit doubles with the live count, so a purge is paid for by many inserts: the first
        // comes at 64 entries, and if 100 survive, the next comes at 264.
        if (entries_.size() >= 2 * lastLive_ + 64)
            purge();
        QString text = SearchQuery::textOf({log.payload, wireName(log.logLevel)});
        // Storing the payload keeps its buffer from being freed and its address from being reused
        // for another text under the same key.
        entries_.emplace(key, Entry{log.payload, text});
        return text;
    }

private:
    struct Key {
        const QChar *data;
        int level;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const { return std::hash<const void *>()(k.data) ^ size_t(k.level); }
    };
    struct Entry {
        QString pin;
        QString text;
    };
    void purge() {
        // A detached pin is the last holder of its payload, so no log line can ask for this entry
        // again.
        std::erase_if(entries_, [](auto &entry) { return entry.second.pin.isDetached(); });
        lastLive_ = entries_.size();
    }

    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::size_t lastLive_ = 0;
};

LogSearchTexts &logSearchTexts() {
    thread_local LogSearchTexts cache;
    return cache;
}

bool searching(const QStringList &keywords, const QString &query) {
    // Tests the parsed query just as filtered() does, so isSearching() and list() agree on whether
    // a filter is active.
    return !keywords.isEmpty() || SearchQuery(query).isNotEmpty();
}

// The common shape of the three filters: keywords first (`passes` is only
// asked when there are keywords), then the terms.
template <typename T, typename PassesKeyword, typename TextOf>
QList<T> filtered(const QList<T> &records, const QStringList &keywords, const QString &query, PassesKeyword passes,
                  TextOf textOf) {
    const SearchQuery terms(query);
    // With nothing to filter by, the result shares the storage of the input list instead of
    // copying its records.
    if (keywords.isEmpty() && !terms.isNotEmpty())
        return records;
    QList<T> out;
    for (const T &record : records) {
        // Runs before the term test, so that no search text is built for a record the keywords
        // already reject.
        if (!keywords.isEmpty() && !passes(record))
            continue;
        if (terms.isNotEmpty() && !terms.matchesText(textOf(record)))
            continue;
        out.append(record);
    }
    return out;
}

} // namespace

bool TrackerInfosState::isSearching() const { return searching(keywords(), query()); }

QList<TrackerInfo> TrackerInfosState::list() const {
    const QStringList &words = keywords();
    return filtered(
        trackerInfos(), words, query(),
        [&](const TrackerInfo &t) {
            // All keywords must match, but each may match a different field: "curl" and "DIRECT"
            // together pass a connection whose process is curl and whose chains contain DIRECT.
            for (const QString &word : words) {
                const Metadata &m = t.metadata();
                if (word != m.process() && !t.chains().contains(word) && word != t.rule() &&
                    !m.destinationGeoIP().contains(word))
                    return false;
            }
            return true;
        },
        [](const TrackerInfo &t) {
            return trackerInfoSearchTexts().textFor(t.sharedData(),
                                                    [&] { return SearchQuery::textOf(t.searchFields()); });
        });
}

bool LogsState::isSearching() const { return searching(keywords(), query()); }

QList<Log> LogsState::list() const {
    const QStringList &words = keywords();
    return filtered(
        logs(), words, query(),
        [&](const Log &log) {
            const QString &level = wireName(log.logLevel);
            // Repeating a keyword changes nothing: "info" given twice still keeps the info lines.
            for (const QString &word : words) {
                if (word != level)
                    return false;
            }
            return true;
        },
        [](const Log &log) { return logSearchTexts().textFor(log); });
}

bool DnsQueriesState::isSearching() const { return searching(keywords(), query()); }

QList<DnsQuery> DnsQueriesState::list() const {
    const QStringList &words = keywords();
    // Unlike the other two lists, this one has no text cache: each call with search terms builds
    // the text anew for the queries that pass the keywords.
    return filtered(
        dnsQueries(), words, query(),
        [&](const DnsQuery &q) {
            const QStringList tags = q.tags();
            for (const QString &word : words) {
                if (!tags.contains(word))
                    return false;
            }
            return true;
        },
        [](const DnsQuery &q) { return SearchQuery::textOf(q.searchFields()); });
}

QList<TrackerInfo> trackerInfosOf(const Json &value) {
    QList<TrackerInfo> out;
    if (!value.is_object())
        return out;
    const auto connections = value.find("connections");
    if (connections == value.end() || !connections->is_array())
        return out;
    // An upper bound, since items that are not objects are skipped below.
    out.reserve(qsizetype(connections->size()));
    for (const Json &item : *connections) {
        if (item.is_object())
            out.append(TrackerInfo::fromJson(item));
    }
    return out;
}

} // namespace veltrin
