/*
 * Shares one cell subscription among the readers that agree on container, cell name and argument.
 * `subscribeCell` finds or starts a channel; the channel keeps the last reading, groups its
 * readers by path and tells a group when its part changed, or when loading or error did. A
 * subscription object owns its listener and the listener owns the channel, while the table of open
 * channels holds weak references, so the last reader to leave ends the cell subscription. Nothing
 * here locks, so calls must stay on one thread.
 */
#include "veltrin/bind/cell_hub.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <optional>
#include <vector>

namespace veltrin::bind {

namespace {

quint64 conversions = 0;

// Readers of one path of a channel, with the part they were last told.
struct PathGroup {
    QVariant part;
    bool hasPart = false;
    std::vector<std::shared_ptr<CellHubListener>> listeners;
};

} // namespace

class CellChannel;

class CellHubListener {
public:
    // Forms a reference cycle with the group's listener list; `CellHubSubscription::reset` breaks
    // it by moving this pointer out.
    std::shared_ptr<CellChannel> channel;
    QString path;
    CellSink sink;
    bool live = true;
};

// One subscription to one cell of one container, shared by its readers.
class CellChannel : public std::enable_shared_from_this<CellChannel> {
public:
    CellChannel(QString key, ContainerRef container) : key_(std::move(key)), container_(std::move(container)) {}
    ~CellChannel();

    // Separate from the constructor because the watch reports at once and `receive` calls
    // `shared_from_this`, which needs an owning shared_ptr to exist already.
    void start(const CellEntry &entry, const QVariant &argument) {
        subscription_ = entry.watch(*container_, argument, [this](const CellReading &reading) { receive(reading); });
    }
    void add(const std::shared_ptr<CellHubListener> &listener);
    void remove(const CellHubListener *listener);

private:
    void receive(const CellReading &reading);

    QString key_;
    ContainerRef container_;
    // The last reading (its value the whole cell).
    CellReading last_;
    bool heard_ = false;
    QHash<QString, PathGroup> groups_;
    // Declared last, so it is destroyed first and its callback's bare `this` never meets fields
    // already gone.
    CellSubscription subscription_;
};

namespace {

QHash<QString, std::weak_ptr<CellChannel>> &channels() {
    static QHash<QString, std::weak_ptr<CellChannel>> open;
    return open;
}

// The argument as part of a channel's key; none for a value JSON cannot
// hold (that reader gets a channel of its own rather than another's).
std::optional<QString> argumentKey(const QVariant &argument) {
    if (!argument.isValid())
        return QString();
    const QJsonValue json = QJsonValue::fromVariant(argument);
    // A null from a variant that was not null means the conversion lost the value.
    if ((json.isNull() || json.isUndefined()) && !argument.isNull())
        return std::nullopt;
    // The type id keeps equal JSON of different types apart: int 1 gives "2:[1]", double 1 gives
    // "6:[1]". The array is there because a JSON document cannot hold a bare value.
    return QString::number(argument.typeId()) + QLatin1Char(':') +
           QString::fromUtf8(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact));
}

bool samePart(const QVariant &a, const QVariant &b) { return a.isValid() == b.isValid() && a == b; }

} // namespace

CellChannel::~CellChannel() {
    const auto found = channels().constFind(key_);
    // This channel's own weak entry has expired by now; a live entry under the same key belongs to
    // another channel and must stay.
    if (found != channels().cend() && found->expired())
        channels().erase(found);
}

void CellChannel::add(const std::shared_ptr<CellHubListener> &listener) {
    PathGroup &group = groups_[listener->path];
    // A group that already has a part keeps it, since `receive` compares the next value with what
    // its readers were told.
    if (heard_ && last_.hasValue && !group.hasPart) {
        group.part = partAt(last_.value, listener->path);
        group.hasPart = true;
    }
    group.listeners.push_back(listener);
    if (heard_) {
        // The group's part may be the one told before (a value read while
        // this cell loads again).
        listener->sink(CellReading{
            .value = group.part, .hasValue = group.hasPart, .loading = last_.loading, .error = last_.error});
    }
}

void CellChannel::remove(const CellHubListener *listener) {
    const auto group = groups_.find(listener->path);
    if (group == groups_.end())
        return;
    std::erase_if(group->listeners, [listener](const auto &held) { return held.get() == listener; });
    // Dropping the empty group also drops its part, so a later reader of the path starts from the
    // latest value.
    if (group->listeners.empty())
        groups_.erase(group);
}

void CellChannel::receive(const CellReading &reading) {
    // Readers may go (or come) while they hear of it.
    const std::shared_ptr<CellChannel> self = shared_from_this();
    const bool stateChanges = !heard_ || last_.loading != reading.loading || last_.error != reading.error;
    if (reading.hasValue)
        ++conversions;
    last_.loading = reading.loading;
    last_.error = reading.error;
    if (reading.hasValue) {
        last_.value = reading.value;
        last_.hasValue = true;
    }
    heard_ = true;
    struct Told {
        std::shared_ptr<CellHubListener> listener;
        CellReading reading;
    };
    // Sinks may add or remove readers, which would invalidate the iteration over `groups_`, so the
    // tellings are gathered first and delivered afterwards.
    std::vector<Told> told;
    for (auto group = groups_.begin(); group != groups_.end(); ++group) {
        bool partChanges = false;
        if (reading.hasValue) {
            QVariant part = partAt(reading.value, group.key());
            // When {a: 1, b: 2} becomes {a: 1, b: 3}, the group for "b" is told and the group for
            // "a" is skipped, unless loading or error changed too.
            partChanges = !group->hasPart || !samePart(part, group->part);
            group->part = std::move(part);
            group->hasPart = true;
        }
        if (!partChanges && !stateChanges)
            continue;
        for (const auto &listener : group->listeners) {
            told.push_back({listener, CellReading{.value = group->part,
                                                  .hasValue = partChanges,
                                                  .loading = reading.loading,
                                                  .error = reading.error}});
        }
    }
    for (const Told &one : told) {
        if (one.listener->live)
            one.listener->sink(one.reading);
    }
}

CellHubSubscription &CellHubSubscription::operator=(CellHubSubscription &&other) noexcept {
    if (this != &other) {
        // Leaves the old channel properly; overwriting the pointer alone would keep the old
        // listener live and its cycle unbroken.
        reset();
        listener_ = std::move(other.listener_);
    }
    return *this;
}

CellHubSubscription::~CellHubSubscription() { reset(); }

void CellHubSubscription::reset() {
    if (!listener_)
        return;
    // Cleared first, so a `receive` still delivering its gathered tellings skips this reader.
    listener_->live = false;
    // The listener holds the channel; the channel goes with its last one.
    const std::shared_ptr<CellChannel> channel = std::move(listener_->channel);
    channel->remove(listener_.get());
    listener_.reset();
}

CellHubSubscription subscribeCell(const ContainerRef &container, const CellEntry &entry, const QVariant &argument,
                                  const QString &path, CellSink sink) {
    const std::optional<QString> argumentPart = argumentKey(argument);
    const QString key = argumentPart ? QString::number(quintptr(container.get()), 16) + QLatin1Char('|') + entry.name +
                                           QLatin1Char('|') + *argumentPart
                                     : QString();
    std::shared_ptr<CellChannel> channel = argumentPart ? channels().value(key).lock() : nullptr;
    if (!channel) {
        channel = std::make_shared<CellChannel>(key, container);
        // Registered before it starts, so a subscription made to the same key while the cell
        // starts up shares this channel.
        if (argumentPart)
            channels().insert(key, channel);
        channel->start(entry, argument);
    }
    auto listener = std::make_shared<CellHubListener>();
    listener->channel = channel;
    listener->path = path;
    listener->sink = std::move(sink);
    channel->add(listener);
    return CellHubSubscription(std::move(listener));
}

QVariant partAt(const QVariant &whole, QStringView path) {
    if (path.isEmpty())
        return whole;
    QVariant part = whole;
    // A step into something that is not a map gives an empty map, then an invalid variant: "a.b"
    // on {a: 5} ends invalid.
    for (const QStringView step : path.split(u'.'))
        part = part.toMap().value(step.toString());
    return part;
}

quint64 cellHubConversions() { return conversions; }

} // namespace veltrin::bind
