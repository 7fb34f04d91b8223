#include "veltrin/core/quick_records.h"

#include "veltrin/common/parallel.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/text_form.h"

#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltrin::quick_records {

namespace dom = simdjson::dom;
using dom::element_type;

namespace {

// ---- texts ------------------------------------------------------------------

// A UTF-8 text as a QString: ASCII is widened directly (the usual case: ids,
// addresses, ports, names), anything else goes through Qt's decoder.
QString toQString(std::string_view s) {
    const qsizetype n = qsizetype(s.size());
    if (n == 0)
        return QString::fromUtf8(s.data(), 0);
    QString out(n, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    unsigned char high = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[std::size_t(i)]);
        high |= c;
        dst[i] = c;
    }
    if (high & 0x80)
        return QString::fromUtf8(s.data(), n);
    return out;
}

quint64 load8(const char *p) {
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// A text with its length and its first and last eight bytes at hand: most
// texts here are at most 16 bytes long, and those compare equal by these
// three words alone.
struct Probe {
    const char *data = nullptr;
    std::size_t size = 0;
    quint64 head = 0, tail = 0;

    Probe() = default;
    explicit Probe(std::string_view s) : data(s.data()), size(s.size()) {
        if (size >= 8) {
            head = load8(data);
            tail = load8(data + size - 8);
        } else {
            std::memcpy(&head, data, size); // never reads past the text
        }
    }

    bool operator==(const Probe &o) const {
        if (size != o.size || head != o.head || tail != o.tail)
            return false;
        return size <= 16 || std::memcmp(data + 8, o.data + 8, size - 16) == 0;
    }
};

// The last few distinct values one field decoded to, keyed by their text.
// A connection list repeats most texts (network, ports, processes, rules,
// chains), so the records that repeat one share one value instead of each
// allocating and converting its own. Lives for one conversion: the texts it
// keeps point into that call's document.
template <typename T, int Size = 8> class Recent {
public:
    // The value of a text, made by make(text) when not recent.
    template <typename Make> T get(std::string_view text, Make make) {
        // A field of unique texts (ids, ports) stops looking after a trial:
        // the look costs more than the rare hit saves.
        const bool looking = lookups_ < kTrial || hits_ >= kTrial / 8;
        if (!looking)
            return make(text);
        ++lookups_;
        const Probe probe(text);
        if (used_ > 0) {
            if (entries_[last_].probe == probe) {
                ++hits_;
                return entries_[last_].value;
            }
            for (int i = 0; i < used_; ++i) {
                if (entries_[i].probe == probe) {
                    ++hits_;
                    last_ = i;
                    return entries_[i].value;
                }
            }
        }
        T made = make(text); // may throw: nothing is kept then
        last_ = used_ < Size ? used_++ : int(next_++ % Size);
        entries_[last_] = Entry{probe, made};
        return made;
    }

private:
    struct Entry {
        Probe probe;
        T value{};
    };
    static constexpr int kTrial = 64;

    Entry entries_[Size];
    int used_ = 0;
    int last_ = 0;
    unsigned next_ = 0;
    int lookups_ = 0, hits_ = 0;
};

std::string_view stringOf(dom::element value) {
    if (value.type() != element_type::STRING)
        throw Unsupported{};
    return std::string_view(value);
}

class RecentTexts {
public:
    QString get(dom::element value) { return recent_.get(stringOf(value), toQString); }

private:
    Recent<QString> recent_;
};

// Lists of texts: the items through a text cache, and the whole list shared
// when the same items came before.
class RecentLists {
public:
    QStringList get(dom::element value) {
        if (value.type() != element_type::ARRAY)
            throw Unsupported{};
        QVarLengthArray<QString, 8> items;
        for (dom::element item : dom::array(value))
            items.append(texts_.get(item));
        if (items.isEmpty())
            return {};
        for (int i = 0; i < used_; ++i) {
            if (sameItems(lists_[i], items))
                return lists_[i];
        }
        QStringList list(items.begin(), items.end());
        lists_[used_ < kSize ? used_++ : int(next_++ % kSize)] = list;
        return list;
    }

private:
    static constexpr int kSize = 4;

    // Items from the text cache are the very same strings when equal.
    static bool sameItems(const QStringList &list, const QVarLengthArray<QString, 8> &items) {
        if (list.size() != items.size())
            return false;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (list[i].constData() != items[i].constData() || list[i].size() != items[i].size())
                return false;
        }
        return true;
    }

    RecentTexts texts_;
    QStringList lists_[kSize];
    int used_ = 0;
    unsigned next_ = 0;
};

// ---- keys -------------------------------------------------------------------

enum class MetadataKey {
    uid,
    network,
    sourceIP,
    sourcePort,
    destinationIP,
    destinationPort,
    host,
    dnsMode,
    process,
    processPath,
    remoteDestination,
    sourceGeoIP,
    destinationGeoIP,
    destinationIPASN,
    sourceIPASN,
    specialRules,
    specialProxy,
    other,
};

MetadataKey metadataKey(std::string_view k) {
    using K = MetadataKey;
    switch (k.size()) {
    case 3:
        return k == "uid" ? K::uid : K::other;
    case 4:
        return k == "host" ? K::host : K::other;
    case 7:
        if (k == "network")
            return K::network;
        if (k == "process")
            return K::process;
        if (k == "dnsMode")
            return K::dnsMode;
        return K::other;
    case 8:
        return k == "sourceIP" ? K::sourceIP : K::other;
    case 10:
        return k == "sourcePort" ? K::sourcePort : K::other;
    case 11:
        if (k == "processPath")
            return K::processPath;
        if (k == "sourceGeoIP")
            return K::sourceGeoIP;
        if (k == "sourceIPASN")
            return K::sourceIPASN;
        return K::other;
    case 12:
        if (k == "specialRules")
            return K::specialRules;
        if (k == "specialProxy")
            return K::specialProxy;
        return K::other;
    case 13:
        return k == "destinationIP" ? K::destinationIP : K::other;
    case 15:
        return k == "destinationPort" ? K::destinationPort : K::other;
    case 16:
        if (k == "destinationGeoIP")
            return K::destinationGeoIP;
        if (k == "destinationIPASN")
            return K::destinationIPASN;
        return K::other;
    case 17:
        return k == "remoteDestination" ? K::remoteDestination : K::other;
    default:
        return K::other;
    }
}

enum class TrackerKey {
    id,
    upload,
    download,
    start,
    metadata,
    chains,
    rule,
    rulePayload,
    downloadSpeed,
    uploadSpeed,
    other
};

TrackerKey trackerKey(std::string_view k) {
    using K = TrackerKey;
    switch (k.size()) {
    case 2:
        return k == "id" ? K::id : K::other;
    case 4:
        return k == "rule" ? K::rule : K::other;
    case 5:
        return k == "start" ? K::start : K::other;
    case 6:
        if (k == "upload")
            return K::upload;
        if (k == "chains")
            return K::chains;
        return K::other;
    case 8:
        if (k == "metadata")
            return K::metadata;
        if (k == "download")
            return K::download;
        return K::other;
    case 11:
        if (k == "rulePayload")
            return K::rulePayload;
        if (k == "uploadSpeed")
            return K::uploadSpeed;
        return K::other;
    case 13:
        return k == "downloadSpeed" ? K::downloadSpeed : K::other;
    default:
        return K::other;
    }
}

// Everything one run of conversions shares between its records.
struct Caches {
    RecentTexts network, sourceIP, sourcePort, destinationIP, destinationPort, host, process, processPath,
        remoteDestination, destinationIPASN, sourceIPASN, specialRules, specialProxy, rule, rulePayload;
    Recent<DnsMode> dnsMode;
    RecentLists sourceGeoIP, destinationGeoIP, chains;
};

// ---- values -----------------------------------------------------------------

// An integer field: any JSON number, a fraction cut toward zero; numbers out
// of the 64-bit range are left to the strict reader.
qint64 integer(dom::element value) {
    switch (value.type()) {
    case element_type::INT64:
        return std::int64_t(value);
    case element_type::DOUBLE: {
        const std::optional<qint64> whole = integralPart(double(value));
        if (!whole)
            throw Unsupported{};
        return *whole;
    }
    default:
        throw Unsupported{};
    }
}

DnsMode dnsModeOf(std::string_view text) {
    const std::optional<DnsMode> mode = enumFromWire<DnsMode>(toQString(text));
    if (!mode)
        throw Unsupported{};
    return *mode;
}

// ---- records ----------------------------------------------------------------

Metadata metadata(dom::object object, Caches &c) {
    using K = MetadataKey;
    Metadata::Data d;
    for (const dom::key_value_pair field : object) {
        const K key = metadataKey(field.key);
        if (key == K::other)
            continue;
        const dom::element v = field.value;
        if (v.is_null()) {
            // null restores the default, as the strict reader does
            switch (key) {
            case K::uid:
                d.uid = 0;
                break;
            case K::network:
                d.network = {};
                break;
            case K::sourceIP:
                d.sourceIP = {};
                break;
            case K::sourcePort:
                d.sourcePort = {};
                break;
            case K::destinationIP:
                d.destinationIP = {};
                break;
            case K::destinationPort:
                d.destinationPort = {};
                break;
            case K::host:
                d.host = {};
                break;
            case K::dnsMode:
                d.dnsMode = std::nullopt;
                break;
            case K::process:
                d.process = {};
                break;
            case K::processPath:
                d.processPath = {};
                break;
            case K::remoteDestination:
                d.remoteDestination = {};
                break;
            case K::sourceGeoIP:
                d.sourceGeoIP = {};
                break;
            case K::destinationGeoIP:
                d.destinationGeoIP = {};
                break;
            case K::destinationIPASN:
                d.destinationIPASN = {};
                break;
            case K::sourceIPASN:
                d.sourceIPASN = {};
                break;
            case K::specialRules:
                d.specialRules = {};
                break;
            case K::specialProxy:
                d.specialProxy = {};
                break;
            case K::other:
                break;
            }
            continue;
        }
        switch (key) {
        case K::uid:
            d.uid = integer(v);
            break;
        case K::network:
            d.network = c.network.get(v);
            break;
        case K::sourceIP:
            d.sourceIP = c.sourceIP.get(v);
            break;
        case K::sourcePort:
            d.sourcePort = c.sourcePort.get(v);
            break;
        case K::destinationIP:
            d.destinationIP = c.destinationIP.get(v);
            break;
        case K::destinationPort:
            d.destinationPort = c.destinationPort.get(v);
            break;
        case K::host:
            d.host = c.host.get(v);
            break;
        case K::dnsMode:
            d.dnsMode = c.dnsMode.get(stringOf(v), dnsModeOf);
            break;
        case K::process:
            d.process = c.process.get(v);
            break;
        case K::processPath:
            d.processPath = c.processPath.get(v);
            break;
        case K::remoteDestination:
            d.remoteDestination = c.remoteDestination.get(v);
            break;
        case K::sourceGeoIP:
            d.sourceGeoIP = c.sourceGeoIP.get(v);
            break;
        case K::destinationGeoIP:
            d.destinationGeoIP = c.destinationGeoIP.get(v);
            break;
        case K::destinationIPASN:
            d.destinationIPASN = c.destinationIPASN.get(v);
            break;
        case K::sourceIPASN:
            d.sourceIPASN = c.sourceIPASN.get(v);
            break;
        case K::specialRules:
            d.specialRules = c.specialRules.get(v);
            break;
        case K::specialProxy:
            d.specialProxy = c.specialProxy.get(v);
            break;
        case K::other:
            break;
        }
    }
    return Metadata(std::move(d));
}

TrackerInfo trackerInfo(dom::object object, Caches &c) {
    using K = TrackerKey;
    // The members are gathered first and the record built from all of them
    // at once: a blank record would hold the shared default metadata, whose
    // reference count every decoding thread would then fight over.
    QString id, rule, rulePayload;
    qint64 upload = 0, download = 0;
    std::optional<qint64> downloadSpeed, uploadSpeed;
    std::optional<DateTime> start;
    std::optional<Metadata> meta;
    std::optional<QStringList> chains;
    bool hasId = false, hasRule = false, hasRulePayload = false;
    for (const dom::key_value_pair field : object) {
        const K key = trackerKey(field.key);
        if (key == K::other)
            continue;
        const dom::element v = field.value;
        if (v.is_null()) {
            switch (key) {
            case K::id:
                hasId = false;
                break;
            case K::start:
                start.reset();
                break;
            case K::metadata:
                meta.reset();
                break;
            case K::chains:
                chains.reset();
                break;
            case K::rule:
                hasRule = false;
                break;
            case K::rulePayload:
                hasRulePayload = false;
                break;
            case K::upload:
                upload = 0;
                break;
            case K::download:
                download = 0;
                break;
            case K::downloadSpeed:
                downloadSpeed.reset();
                break;
            case K::uploadSpeed:
                uploadSpeed.reset();
                break;
            case K::other:
                break;
            }
            continue;
        }
        switch (key) {
        case K::id:
            // unique per connection: not worth a cache
            id = toQString(stringOf(v));
            hasId = true;
            break;
        case K::upload:
            upload = integer(v);
            break;
        case K::download:
            download = integer(v);
            break;
        case K::start: {
            const std::string_view text = stringOf(v);
            try {
                start = DateTime::parseUtf8(text);
            } catch (const FormatError &) {
                throw Unsupported{};
            }
            break;
        }
        case K::metadata:
            if (v.type() != element_type::OBJECT)
                throw Unsupported{};
            meta = metadata(dom::object(v), c);
            break;
        case K::chains:
            chains = c.chains.get(v);
            break;
        case K::rule:
            rule = c.rule.get(v);
            hasRule = true;
            break;
        case K::rulePayload:
            rulePayload = c.rulePayload.get(v);
            hasRulePayload = true;
            break;
        case K::downloadSpeed:
            downloadSpeed = integer(v);
            break;
        case K::uploadSpeed:
            uploadSpeed = integer(v);
            break;
        case K::other:
            break;
        }
    }
    if (!(hasId && start && meta && chains && hasRule && hasRulePayload))
        throw Unsupported{};
    return TrackerInfo(TrackerInfo::Data{.id = std::move(id),
                                         .upload = upload,
                                         .download = download,
                                         .start = *start,
                                         .metadata = std::move(*meta),
                                         .chains = std::move(*chains),
                                         .rule = std::move(rule),
                                         .rulePayload = std::move(rulePayload),
                                         .downloadSpeed = downloadSpeed,
                                         .uploadSpeed = uploadSpeed});
}

// Connections per slice at least: below that, handing a slice to another
// thread costs more than it saves.
constexpr qsizetype kMinSlice = 512;

// Converts the connections in slices, each with its own caches, on the
// calling thread and the pool threads that are free. The document is only
// read meanwhile.
QList<TrackerInfo> convertAll(const std::vector<dom::object> &objects) {
    const qsizetype n = qsizetype(objects.size());
    const int threads = std::min(cpuThreads(), 8);
    // Two slices a thread evens out threads that start late.
    const int slices = int(std::clamp<qsizetype>(n / kMinSlice, 1, 2 * threads));
    // A cache line each: the slices are written from different threads.
    struct alignas(64) Slice {
        QList<TrackerInfo> out;
    };
    std::vector<Slice> done{std::size_t(slices)};
    std::atomic<bool> declined{false};
    forEachSlice(slices, threads, [&](int s) {
        const qsizetype begin = n * s / slices, end = n * (s + 1) / slices;
        try {
            Caches caches;
            QList<TrackerInfo> out;
            out.reserve(end - begin);
            for (qsizetype i = begin; i < end; ++i) {
                if ((i & 255) == 0 && declined.load(std::memory_order_relaxed))
                    return; // another slice declined: the whole list is read again
                out.append(trackerInfo(objects[std::size_t(i)], caches));
            }
            done[std::size_t(s)].out = std::move(out);
        } catch (...) {
            // Unsupported, or anything else: nothing may escape a pool
            // thread, and the strict reader reports what really went wrong.
            declined = true;
        }
    });
    if (declined)
        throw Unsupported{};
    QList<TrackerInfo> out = std::move(done.front().out);
    out.reserve(n);
    for (std::size_t s = 1; s < done.size(); ++s)
        out.append(std::move(done[s].out));
    return out;
}

} // namespace

QList<TrackerInfo> trackerInfosOf(dom::element result) {
    if (result.type() != element_type::OBJECT)
        return {};
    std::optional<dom::element> connections;
    for (const dom::key_value_pair field : dom::object(result)) {
        if (field.key != "connections")
            continue;
        if (connections) // a repeated key: the strict reader keeps the last one
            throw Unsupported{};
        connections = field.value;
    }
    if (!connections || connections->type() != element_type::ARRAY)
        return {};
    std::vector<dom::object> objects;
    const dom::array items = dom::array(*connections);
    objects.reserve(items.size());
    for (const dom::element item : items) {
        if (item.type() == element_type::OBJECT)
            objects.push_back(dom::object(item));
    }
    return convertAll(objects);
}

Json toJson(dom::element element) {
    switch (element.type()) {
    case element_type::OBJECT: {
        Json out = Json::object();
        const dom::object object = dom::object(element);
        auto &members = out.get_ref<Json::object_t &>();
        // ordered_map is a vector of pairs: append straight to it. A repeated
        // key (which the core never writes) keeps its first place and its
        // last value. Large objects (a proxies map) find repeats through an
        // index of the document's own keys, so they cost no quadratic scan.
        using Base = std::vector<std::pair<const std::string, Json>>;
        auto &vector = static_cast<Base &>(members);
        vector.reserve(object.size());
        constexpr std::size_t kScanLimit = 16;
        const bool indexed = object.size() > kScanLimit;
        std::unordered_map<std::string_view, std::size_t> index;
        if (indexed)
            index.reserve(object.size());
        for (const dom::key_value_pair field : object) {
            std::size_t at = vector.size();
            if (indexed) {
                at = index.try_emplace(field.key, vector.size()).first->second;
            } else {
                auto it =
                    std::find_if(vector.begin(), vector.end(), [&](const auto &p) { return p.first == field.key; });
                at = std::size_t(it - vector.begin());
            }
            if (at < vector.size())
                vector[at].second = toJson(field.value);
            else
                vector.emplace_back(std::string(field.key), toJson(field.value));
        }
        return out;
    }
    case element_type::ARRAY: {
        Json out = Json::array();
        const dom::array array = dom::array(element);
        out.get_ref<Json::array_t &>().reserve(array.size());
        for (const dom::element item : array)
            out.push_back(toJson(item));
        return out;
    }
    case element_type::STRING:
        return Json(std::string(std::string_view(element)));
    case element_type::INT64:
        return Json(std::int64_t(std::int64_t(element)));
    case element_type::UINT64:
        return Json(std::uint64_t(std::uint64_t(element)));
    case element_type::DOUBLE:
        return Json(double(element));
    case element_type::BOOL:
        return Json(bool(element));
    case element_type::NULL_VALUE:
        return Json();
    }
    return Json();
}

} // namespace veltrin::quick_records
