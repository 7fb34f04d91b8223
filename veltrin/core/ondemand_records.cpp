#include "veltrin/core/ondemand_records.h"

#include "veltrin/enum/enums.h"
#include "veltrin/models/record_impl.h"

#include <QVarLengthArray>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace veltrin::ondemand_records {

namespace ond = simdjson::ondemand;

namespace {

// ---- raw text -----------------------------------------------------------------
//
// simdjson's on-demand input always carries SIMDJSON_PADDING (64) readable
// bytes past its end, and its UTF-8 is checked as a whole before any value
// is read; the helpers below rely on both.

constexpr std::size_t kMaxPredictedKey = 32; // well inside the padding

quint64 load8(const char *p) {
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}

bool hasBackslash(std::string_view s) {
    constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL, slashes = 0x5C5C5C5C5C5C5C5CULL;
    const char *p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        const quint64 x = load8(p) ^ slashes; // a zero byte where there was a backslash
        if ((x - ones) & ~x & highs)
            return true;
    }
    for (; n > 0; ++p, --n) {
        if (*p == '\\')
            return true;
    }
    return false;
}

// The text between the quotes of a string token (the token may carry
// trailing whitespace), escapes untouched.
std::string_view quotedContent(std::string_view token) {
    std::size_t end = token.size();
    while (end > 1 && token[end - 1] != '"')
        --end;
    if (end < 2)
        throw Unsupported{};
    return token.substr(1, end - 2);
}

// A string value's text: the raw content when it has no backslash (then it
// is exactly the unescaped text), otherwise simdjson's unescaped copy, which
// also rejects bad escapes.
std::string_view stringText(ond::value &value, std::string_view token) {
    const std::string_view raw = quotedContent(token);
    if (!hasBackslash(raw))
        return raw;
    return value.get_string();
}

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

// A member's key and whether it was read raw (no backslash).
struct Key {
    std::string_view text;
    bool raw;
};

Key keyOf(ond::field &field) {
    const char *begin = reinterpret_cast<const char *>(field.key().raw());
    // Between the key's closing quote and its value there is only
    // whitespace and the colon.
    const char *p = field.value().raw_json_token().data();
    while (*--p != '"') {
    }
    const std::string_view raw(begin, std::size_t(p - begin));
    if (!hasBackslash(raw))
        return {raw, true};
    return {field.unescaped_key(), false};
}

// ---- recent values --------------------------------------------------------

// A text of the document with its length and its first and last eight
// bytes at hand: most texts here are at most 16 bytes long, and those
// compare equal by these three words alone.
struct Probe {
    const char *data = nullptr;
    std::size_t size = 0;
    quint64 head = 0, tail = 0;

    Probe() = default;
    explicit Probe(std::string_view s) : data(s.data()), size(s.size()) {
        // reads past a short text stay inside the document's padding
        head = load8(data);
        if (size < 8)
            head &= (quint64(1) << (8 * size)) - 1;
        tail = size > 8 ? load8(data + size - 8) : 0;
    }

    bool operator==(const Probe &o) const {
        if (size != o.size || head != o.head || tail != o.tail)
            return false;
        return size <= 16 || std::memcmp(data + 8, o.data + 8, size - 16) == 0;
    }
};

// The last few distinct values one field decoded to, keyed by their raw
// text. A connection list repeats most texts (network, ports, processes,
// rules, chains), so the records that repeat one share one value instead of
// each allocating and converting its own. Only texts without a backslash
// are kept: for them the raw text is the value's text, so equal raw texts
// mean equal values. Lives for one decoding call: the texts it keeps point
// into that call's document.
template <typename T, int Size = 8>
class Recent {
public:
    // The value of a string member, made by make(text) when not recent.
    template <typename Make>
    T get(ond::value &value, std::string_view token, Make make) {
        const std::string_view raw = quotedContent(token);
        // A field of unique texts (ids, ports) stops looking after a trial:
        // the look costs more than the rare hit saves.
        const bool looking = lookups_ < kTrial || hits_ >= kTrial / 8;
        Probe probe;
        if (looking) {
            ++lookups_;
            probe = Probe(raw);
            // Kept texts have no backslash, so a text with one finds nothing.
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
        }
        if (hasBackslash(raw))
            return make(std::string_view(value.get_string()));
        T made = make(raw); // may throw: nothing is kept then
        if (looking) {
            last_ = used_ < Size ? used_++ : int(next_++ % Size);
            entries_[last_] = Entry{probe, made};
        }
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

class RecentTexts {
public:
    QString get(ond::value &value, std::string_view token) { return recent_.get(value, token, toQString); }

private:
    Recent<QString> recent_;
};

// Lists of texts: the items through a text cache, and the whole list shared
// when the same items came before.
class RecentLists {
public:
    QStringList get(ond::value &value, std::string_view token) {
        if (token.front() != '[')
            throw Unsupported{};
        QVarLengthArray<QString, 8> items;
        for (ond::value v : value.get_array()) {
            const std::string_view t = v.raw_json_token();
            if (t.front() != '"')
                throw Unsupported{};
            items.append(texts_.get(v, t));
        }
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

// The members of one kind of object, told apart by key. The core writes its
// members in a fixed order, so each position first tries the key that stood
// there in the previous object of the same kind: one short comparison
// instead of reading and looking up the key.
template <typename K, K (*classify)(std::string_view), int Positions = 32>
class KeyReader {
public:
    K read(ond::field &field, int position) {
        const char *raw = reinterpret_cast<const char *>(field.key().raw());
        Slot *slot = position < Positions ? &slots_[position] : nullptr;
        // The predicted key has no backslash: the same bytes followed by the
        // closing quote are the same key. The key is at most
        // kMaxPredictedKey long, so reading that far stays in the document.
        if (slot && slot->probe.size > 0 && raw[slot->probe.size] == '"' &&
            Probe(std::string_view(raw, slot->probe.size)) == slot->probe)
            return slot->key;
        const Key key = keyOf(field);
        const K k = classify(key.text);
        if (slot) {
            if (key.raw && !key.text.empty() && key.text.size() <= kMaxPredictedKey)
                *slot = Slot{Probe(key.text), k};
            else
                slot->probe = Probe();
        }
        return k;
    }

private:
    struct Slot {
        Probe probe;
        K key{};
    };
    Slot slots_[Positions];
};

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
    case 3: return k == "uid" ? K::uid : K::other;
    case 4: return k == "host" ? K::host : K::other;
    case 7:
        if (k == "network") return K::network;
        if (k == "process") return K::process;
        if (k == "dnsMode") return K::dnsMode;
        return K::other;
    case 8: return k == "sourceIP" ? K::sourceIP : K::other;
    case 10: return k == "sourcePort" ? K::sourcePort : K::other;
    case 11:
        if (k == "processPath") return K::processPath;
        if (k == "sourceGeoIP") return K::sourceGeoIP;
        if (k == "sourceIPASN") return K::sourceIPASN;
        return K::other;
    case 12:
        if (k == "specialRules") return K::specialRules;
        if (k == "specialProxy") return K::specialProxy;
        return K::other;
    case 13: return k == "destinationIP" ? K::destinationIP : K::other;
    case 15: return k == "destinationPort" ? K::destinationPort : K::other;
    case 16:
        if (k == "destinationGeoIP") return K::destinationGeoIP;
        if (k == "destinationIPASN") return K::destinationIPASN;
        return K::other;
    case 17: return k == "remoteDestination" ? K::remoteDestination : K::other;
    default: return K::other;
    }
}

enum class TrackerKey { id, upload, download, start, metadata, chains, rule, rulePayload, downloadSpeed, uploadSpeed, other };

TrackerKey trackerKey(std::string_view k) {
    using K = TrackerKey;
    switch (k.size()) {
    case 2: return k == "id" ? K::id : K::other;
    case 4: return k == "rule" ? K::rule : K::other;
    case 5: return k == "start" ? K::start : K::other;
    case 6:
        if (k == "upload") return K::upload;
        if (k == "chains") return K::chains;
        return K::other;
    case 8:
        if (k == "metadata") return K::metadata;
        if (k == "download") return K::download;
        return K::other;
    case 11:
        if (k == "rulePayload") return K::rulePayload;
        if (k == "uploadSpeed") return K::uploadSpeed;
        return K::other;
    case 13: return k == "downloadSpeed" ? K::downloadSpeed : K::other;
    default: return K::other;
    }
}

// Everything one decoding call shares between its records.
struct Caches {
    KeyReader<TrackerKey, trackerKey> trackerKeys;
    KeyReader<MetadataKey, metadataKey> metadataKeys;
    RecentTexts network, sourceIP, sourcePort, destinationIP, destinationPort, host, process, processPath,
        remoteDestination, destinationIPASN, sourceIPASN, specialRules, specialProxy, rule, rulePayload;
    Recent<DnsMode> dnsMode;
    RecentLists sourceGeoIP, destinationGeoIP, chains;
};

// ---- values ---------------------------------------------------------------

// null, checked to be the whole word
bool isNull(ond::value &value, std::string_view token) {
    if (token.front() != 'n')
        return false;
    if (!bool(value.is_null()))
        throw Unsupported{};
    return true;
}

// An integer field: any JSON number, a fraction cut toward zero; numbers out
// of the 64-bit range are left to the strict reader.
qint64 integer(ond::value &value, std::string_view token) {
    const char c = token.front();
    if (c != '-' && (c < '0' || c > '9'))
        throw Unsupported{};
    ond::number n = value.get_number();
    switch (n.get_number_type()) {
    case ond::number_type::signed_integer: return n.get_int64();
    case ond::number_type::floating_point_number: {
        const double d = std::trunc(n.get_double());
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            throw Unsupported{};
        return qint64(d);
    }
    default: throw Unsupported{};
    }
}

QString textField(ond::value &value, std::string_view token, RecentTexts &cache) {
    if (token.front() != '"')
        throw Unsupported{};
    return cache.get(value, token);
}

// ---- records ----------------------------------------------------------------

Metadata metadata(ond::object object, Caches &c) {
    using K = MetadataKey;
    Metadata::Data d;
    int position = 0;
    for (ond::field field : object) {
        const K key = c.metadataKeys.read(field, position++);
        ond::value v = field.value();
        if (key == K::other) {
            walk(v);
            continue;
        }
        const std::string_view token = v.raw_json_token();
        if (isNull(v, token)) {
            // null restores the default, as the strict reader does
            switch (key) {
            case K::uid: d.uid = 0; break;
            case K::network: d.network = {}; break;
            case K::sourceIP: d.sourceIP = {}; break;
            case K::sourcePort: d.sourcePort = {}; break;
            case K::destinationIP: d.destinationIP = {}; break;
            case K::destinationPort: d.destinationPort = {}; break;
            case K::host: d.host = {}; break;
            case K::dnsMode: d.dnsMode = std::nullopt; break;
            case K::process: d.process = {}; break;
            case K::processPath: d.processPath = {}; break;
            case K::remoteDestination: d.remoteDestination = {}; break;
            case K::sourceGeoIP: d.sourceGeoIP = {}; break;
            case K::destinationGeoIP: d.destinationGeoIP = {}; break;
            case K::destinationIPASN: d.destinationIPASN = {}; break;
            case K::sourceIPASN: d.sourceIPASN = {}; break;
            case K::specialRules: d.specialRules = {}; break;
            case K::specialProxy: d.specialProxy = {}; break;
            case K::other: break;
            }
            continue;
        }
        switch (key) {
        case K::uid: d.uid = integer(v, token); break;
        case K::network: d.network = textField(v, token, c.network); break;
        case K::sourceIP: d.sourceIP = textField(v, token, c.sourceIP); break;
        case K::sourcePort: d.sourcePort = textField(v, token, c.sourcePort); break;
        case K::destinationIP: d.destinationIP = textField(v, token, c.destinationIP); break;
        case K::destinationPort: d.destinationPort = textField(v, token, c.destinationPort); break;
        case K::host: d.host = textField(v, token, c.host); break;
        case K::dnsMode:
            if (token.front() != '"')
                throw Unsupported{};
            d.dnsMode = c.dnsMode.get(v, token, [](std::string_view text) {
                const std::optional<DnsMode> mode = enumFromWire<DnsMode>(toQString(text));
                if (!mode)
                    throw Unsupported{};
                return *mode;
            });
            break;
        case K::process: d.process = textField(v, token, c.process); break;
        case K::processPath: d.processPath = textField(v, token, c.processPath); break;
        case K::remoteDestination: d.remoteDestination = textField(v, token, c.remoteDestination); break;
        case K::sourceGeoIP: d.sourceGeoIP = c.sourceGeoIP.get(v, token); break;
        case K::destinationGeoIP: d.destinationGeoIP = c.destinationGeoIP.get(v, token); break;
        case K::destinationIPASN: d.destinationIPASN = textField(v, token, c.destinationIPASN); break;
        case K::sourceIPASN: d.sourceIPASN = textField(v, token, c.sourceIPASN); break;
        case K::specialRules: d.specialRules = textField(v, token, c.specialRules); break;
        case K::specialProxy: d.specialProxy = textField(v, token, c.specialProxy); break;
        case K::other: break;
        }
    }
    return Metadata(std::move(d));
}

TrackerInfo trackerInfo(ond::object object, Caches &c) {
    using K = TrackerKey;
    auto d = rec::Access::blank<TrackerInfo::Data>();
    bool id = false, start = false, meta = false, chains = false, rule = false, rulePayload = false;
    int position = 0;
    for (ond::field field : object) {
        const K key = c.trackerKeys.read(field, position++);
        ond::value v = field.value();
        if (key == K::other) {
            walk(v);
            continue;
        }
        const std::string_view token = v.raw_json_token();
        if (isNull(v, token)) {
            switch (key) {
            case K::id: id = false; break;
            case K::start: start = false; break;
            case K::metadata: meta = false; break;
            case K::chains: chains = false; break;
            case K::rule: rule = false; break;
            case K::rulePayload: rulePayload = false; break;
            case K::upload: d.upload = 0; break;
            case K::download: d.download = 0; break;
            case K::downloadSpeed: d.downloadSpeed = std::nullopt; break;
            case K::uploadSpeed: d.uploadSpeed = std::nullopt; break;
            case K::other: break;
            }
            continue;
        }
        switch (key) {
        case K::id:
            // unique per connection: not worth a cache
            if (token.front() != '"')
                throw Unsupported{};
            d.id.value = toQString(stringText(v, token));
            id = true;
            break;
        case K::upload: d.upload = integer(v, token); break;
        case K::download: d.download = integer(v, token); break;
        case K::start: {
            if (token.front() != '"')
                throw Unsupported{};
            const std::string_view text = stringText(v, token);
            const std::optional<DateTime> parsed = [&]() -> std::optional<DateTime> {
                try {
                    return DateTime::parseUtf8(text);
                } catch (const FormatError &) {
                    return std::nullopt;
                }
            }();
            if (!parsed)
                throw Unsupported{};
            d.start.value = *parsed;
            start = true;
            break;
        }
        case K::metadata:
            if (token.front() != '{')
                throw Unsupported{};
            d.metadata.value = metadata(v.get_object(), c);
            meta = true;
            break;
        case K::chains:
            d.chains.value = c.chains.get(v, token);
            chains = true;
            break;
        case K::rule:
            d.rule.value = textField(v, token, c.rule);
            rule = true;
            break;
        case K::rulePayload:
            d.rulePayload.value = textField(v, token, c.rulePayload);
            rulePayload = true;
            break;
        case K::downloadSpeed: d.downloadSpeed = integer(v, token); break;
        case K::uploadSpeed: d.uploadSpeed = integer(v, token); break;
        case K::other: break;
        }
    }
    if (!(id && start && meta && chains && rule && rulePayload))
        throw Unsupported{};
    return TrackerInfo(std::move(d));
}

} // namespace

TrackerInfo trackerInfo(ond::object object) {
    Caches caches;
    return trackerInfo(object, caches);
}

QList<TrackerInfo> trackerInfosOf(ond::value result) {
    QList<TrackerInfo> out;
    if (result.type() != ond::json_type::object) {
        walk(result);
        return out;
    }
    std::unique_ptr<Caches> caches;
    bool seen = false;
    for (ond::field field : result.get_object()) {
        const std::string_view key = keyOf(field).text;
        ond::value v = field.value();
        if (key != "connections") {
            walk(v);
            continue;
        }
        if (seen) // a repeated key: the strict reader keeps the last one
            throw Unsupported{};
        seen = true;
        if (v.type() != ond::json_type::array) {
            walk(v);
            continue;
        }
        for (ond::value element : v.get_array()) {
            if (element.type() == ond::json_type::object) {
                if (!caches)
                    caches = std::make_unique<Caches>();
                out.append(trackerInfo(element.get_object(), *caches));
            } else {
                walk(element);
            }
        }
    }
    return out;
}

Json toJson(ond::value value) {
    switch (value.type()) {
    case ond::json_type::object: {
        Json out = Json::object();
        for (ond::field field : value.get_object()) {
            const std::string_view key = field.unescaped_key();
            out[std::string(key)] = toJson(field.value());
        }
        return out;
    }
    case ond::json_type::array: {
        Json out = Json::array();
        for (ond::value item : value.get_array())
            out.push_back(toJson(item));
        return out;
    }
    case ond::json_type::string: return Json(std::string(std::string_view(value.get_string())));
    case ond::json_type::boolean: return Json(bool(value.get_bool()));
    case ond::json_type::null:
        if (!bool(value.is_null()))
            throw Unsupported{};
        return Json();
    case ond::json_type::number: {
        ond::number n = value.get_number();
        switch (n.get_number_type()) {
        case ond::number_type::signed_integer: return Json(std::int64_t(n.get_int64()));
        case ond::number_type::unsigned_integer: return Json(std::uint64_t(n.get_uint64()));
        case ond::number_type::floating_point_number: return Json(n.get_double());
        }
        throw Unsupported{};
    }
    }
    throw Unsupported{};
}

void walk(ond::value value) {
    switch (value.type()) {
    case ond::json_type::object:
        for (ond::field field : value.get_object()) {
            (void)keyOf(field); // a bad escape in a key is still an error
            walk(field.value());
        }
        return;
    case ond::json_type::array:
        for (ond::value item : value.get_array())
            walk(item);
        return;
    case ond::json_type::string: (void)stringText(value, value.raw_json_token()); return;
    case ond::json_type::boolean: (void)bool(value.get_bool()); return;
    case ond::json_type::null:
        if (!bool(value.is_null()))
            throw Unsupported{};
        return;
    case ond::json_type::number: (void)value.get_number().value(); return;
    }
}

} // namespace veltrin::ondemand_records
