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

// Whether a key of the literal's length is that literal: a comparison of a
// known length the compiler does in a few loads (the callers have switched
// on the length already).
template <std::size_t N> bool is(std::string_view k, const char (&literal)[N]) {
    return std::memcmp(k.data(), literal, N - 1) == 0;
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

// The texts of one record that are its own (its id, host, addresses and
// ports: a cache of recent values only costs there), widened into one block
// of memory: each text a QString over its own part of the block, ended by a
// NUL as every QString's text is. One allocation per record instead of one
// per text; the block is freed with the record's last text. A text with
// characters outside ASCII, and an empty one, is made on its own.
class OwnTexts {
public:
    enum Field { id, sourceIP, sourcePort, destinationIP, destinationPort, host, remoteDestination, count };

    // The field's text, replacing an earlier one (a repeated key keeps its
    // last value, as in the strict reader).
    void set(Field field, dom::element value) {
        texts_[field] = stringOf(value);
        present_ |= 1u << field;
    }
    // A null value: the field keeps its default.
    void clear(Field field) { present_ &= ~(1u << field); }
    bool has(Field field) const { return present_ & (1u << field); }

    // Writes each given text into its target.
    void fill(QString *const (&targets)[count]) const {
        qsizetype total = 0;
        for (int f = 0; f < count; ++f) {
            if (has(Field(f)))
                total += qsizetype(texts_[f].size()) + 1;
        }
        if (total == 0)
            return;
        auto [header, block] = QTypedArrayData<char16_t>::allocate(total);
        struct Part {
            char16_t *at;
            qsizetype size;
            QString *target;
        };
        Part parts[count];
        int shared = 0;
        char16_t *at = block;
        for (int f = 0; f < count; ++f) {
            if (!has(Field(f)))
                continue;
            const std::string_view text = texts_[f];
            const qsizetype n = qsizetype(text.size());
            if (n == 0) {
                *targets[f] = toQString(text);
                continue;
            }
            unsigned char high = 0;
            for (qsizetype i = 0; i < n; ++i) {
                const auto c = static_cast<unsigned char>(text[std::size_t(i)]);
                high |= c;
                at[i] = c;
            }
            if (high & 0x80) {
                *targets[f] = QString::fromUtf8(text.data(), n);
                continue;
            }
            at[n] = u'\0';
            parts[shared++] = Part{at, n, targets[f]};
            at += n + 1;
        }
        if (shared == 0) {
            QTypedArrayData<char16_t>::deallocate(header);
            return;
        }
        // One reference per text; none is visible to anyone else yet.
        header->ref_.storeRelaxed(shared);
        for (int i = 0; i < shared; ++i)
            *parts[i].target = QString(QStringPrivate(header, parts[i].at, parts[i].size));
    }

private:
    std::string_view texts_[count];
    unsigned present_ = 0;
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
        return is(k, "uid") ? K::uid : K::other;
    case 4:
        return is(k, "host") ? K::host : K::other;
    case 7:
        if (is(k, "network"))
            return K::network;
        if (is(k, "process"))
            return K::process;
        if (is(k, "dnsMode"))
            return K::dnsMode;
        return K::other;
    case 8:
        return is(k, "sourceIP") ? K::sourceIP : K::other;
    case 10:
        return is(k, "sourcePort") ? K::sourcePort : K::other;
    case 11:
        if (is(k, "processPath"))
            return K::processPath;
        if (is(k, "sourceGeoIP"))
            return K::sourceGeoIP;
        if (is(k, "sourceIPASN"))
            return K::sourceIPASN;
        return K::other;
    case 12:
        if (is(k, "specialRules"))
            return K::specialRules;
        if (is(k, "specialProxy"))
            return K::specialProxy;
        return K::other;
    case 13:
        return is(k, "destinationIP") ? K::destinationIP : K::other;
    case 15:
        return is(k, "destinationPort") ? K::destinationPort : K::other;
    case 16:
        if (is(k, "destinationGeoIP"))
            return K::destinationGeoIP;
        if (is(k, "destinationIPASN"))
            return K::destinationIPASN;
        return K::other;
    case 17:
        return is(k, "remoteDestination") ? K::remoteDestination : K::other;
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
        return is(k, "id") ? K::id : K::other;
    case 4:
        return is(k, "rule") ? K::rule : K::other;
    case 5:
        return is(k, "start") ? K::start : K::other;
    case 6:
        if (is(k, "upload"))
            return K::upload;
        if (is(k, "chains"))
            return K::chains;
        return K::other;
    case 8:
        if (is(k, "metadata"))
            return K::metadata;
        if (is(k, "download"))
            return K::download;
        return K::other;
    case 11:
        if (is(k, "rulePayload"))
            return K::rulePayload;
        if (is(k, "uploadSpeed"))
            return K::uploadSpeed;
        return K::other;
    case 13:
        return is(k, "downloadSpeed") ? K::downloadSpeed : K::other;
    default:
        return K::other;
    }
}

// Everything one run of conversions shares between its records.
struct Caches {
    RecentTexts network, process, processPath, destinationIPASN, sourceIPASN, specialRules, specialProxy, rule,
        rulePayload;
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

// The metadata's fields into `d`; its own texts are left in `own`.
void readMetadata(dom::object object, Caches &c, OwnTexts &own, Metadata::Data &d) {
    using K = MetadataKey;
    using T = OwnTexts;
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
                own.clear(T::sourceIP);
                break;
            case K::sourcePort:
                own.clear(T::sourcePort);
                break;
            case K::destinationIP:
                own.clear(T::destinationIP);
                break;
            case K::destinationPort:
                own.clear(T::destinationPort);
                break;
            case K::host:
                own.clear(T::host);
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
                own.clear(T::remoteDestination);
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
            own.set(T::sourceIP, v);
            break;
        case K::sourcePort:
            own.set(T::sourcePort, v);
            break;
        case K::destinationIP:
            own.set(T::destinationIP, v);
            break;
        case K::destinationPort:
            own.set(T::destinationPort, v);
            break;
        case K::host:
            own.set(T::host, v);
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
            own.set(T::remoteDestination, v);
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
}

TrackerInfo trackerInfo(dom::object object, Caches &c) {
    using K = TrackerKey;
    // The members are gathered first and the record built from all of them
    // at once: a blank record would hold the shared default metadata, whose
    // reference count every decoding thread would then fight over.
    // The metadata is read after the other members, so that its texts and
    // the id share one block.
    OwnTexts own;
    QString id, rule, rulePayload;
    qint64 upload = 0, download = 0;
    std::optional<qint64> downloadSpeed, uploadSpeed;
    std::optional<DateTime> start;
    std::optional<dom::object> meta;
    std::optional<QStringList> chains;
    bool hasRule = false, hasRulePayload = false;
    for (const dom::key_value_pair field : object) {
        const K key = trackerKey(field.key);
        if (key == K::other)
            continue;
        const dom::element v = field.value;
        if (v.is_null()) {
            switch (key) {
            case K::id:
                own.clear(OwnTexts::id);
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
            own.set(OwnTexts::id, v);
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
            meta = dom::object(v);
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
    if (!(own.has(OwnTexts::id) && start && meta && chains && hasRule && hasRulePayload))
        throw Unsupported{};
    Metadata::Data d;
    readMetadata(*meta, c, own, d);
    own.fill({&id, &d.sourceIP, &d.sourcePort, &d.destinationIP, &d.destinationPort, &d.host, &d.remoteDestination});
    return TrackerInfo(TrackerInfo::Data{.id = std::move(id),
                                         .upload = upload,
                                         .download = download,
                                         .start = *start,
                                         .metadata = Metadata(std::move(d)),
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
