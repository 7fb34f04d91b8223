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

[[noreturn, gnu::noinline]] void decline() { throw Unsupported{}; }

inline std::string_view stringOf(dom::element value) {
    if (value.type() != element_type::STRING)
        decline();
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
            decline();
        // Most lists repeat the one before (the same chain): its items'
        // texts are compared before any is looked up.
        const dom::array array(value);
        if (!last_.isEmpty() && sameAsLast(array))
            return lists_[lastList_];
        QVarLengthArray<QString, 8> items;
        for (dom::element item : dom::array(value))
            items.append(texts_.get(item));
        if (items.isEmpty())
            return {};
        int at = -1;
        for (int i = 0; i < used_ && at < 0; ++i) {
            if (sameItems(lists_[i], items))
                at = i;
        }
        if (at < 0) {
            at = used_ < kSize ? used_++ : int(next_++ % kSize);
            lists_[at] = QStringList(items.begin(), items.end());
        }
        lastList_ = at;
        last_.clear();
        for (const dom::element item : array)
            last_.append(std::string_view(item)); // all texts: the lookups checked them
        return lists_[at];
    }

private:
    static constexpr int kSize = 4;

    bool sameAsLast(const dom::array &array) const {
        qsizetype i = 0;
        for (const dom::element item : array) {
            if (i == last_.size() || item.type() != element_type::STRING || std::string_view(item) != last_[i])
                return false;
            ++i;
        }
        return i == last_.size();
    }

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
    // The texts of the list last given (in this call's document), and its
    // place; empty when that list was empty.
    QVarLengthArray<std::string_view, 8> last_;
    int lastList_ = 0;
    int used_ = 0;
    unsigned next_ = 0;
};

// Texts widened into one block of memory: each a QString over its own
// part of the block, ended by a NUL as every QString's text is. One
// allocation instead of one per text; the block is freed with its last text.
// A text with characters outside ASCII, and an empty one, is made on its own.
class OneBlock {
public:
    void add(std::string_view text, QString *target) {
        texts_.append({text, target});
        if (!text.empty())
            total_ += qsizetype(text.size()) + 1;
    }

    // Writes each text into its target.
    void fill() const {
        if (total_ == 0) {
            for (const Text &t : texts_)
                *t.target = toQString(t.text);
            return;
        }
        auto [header, block] = QTypedArrayData<char16_t>::allocate(total_);
        struct Part {
            char16_t *at;
            qsizetype size;
            QString *target;
        };
        QVarLengthArray<Part, 24> parts;
        char16_t *at = block;
        for (const Text &t : texts_) {
            const qsizetype n = qsizetype(t.text.size());
            if (n == 0) {
                *t.target = toQString(t.text);
                continue;
            }
            unsigned char high = 0;
            for (qsizetype i = 0; i < n; ++i) {
                const auto c = static_cast<unsigned char>(t.text[std::size_t(i)]);
                high |= c;
                at[i] = c;
            }
            if (high & 0x80) {
                *t.target = QString::fromUtf8(t.text.data(), n);
                continue;
            }
            at[n] = u'\0';
            parts.append(Part{at, n, t.target});
            at += n + 1;
        }
        if (parts.isEmpty()) {
            QTypedArrayData<char16_t>::deallocate(header);
            return;
        }
        // One reference per text; none is visible to anyone else yet.
        header->ref_.storeRelaxed(int(parts.size()));
        for (const Part &p : parts)
            *p.target = QString(QStringPrivate(header, p.at, p.size));
    }

private:
    struct Text {
        std::string_view text;
        QString *target;
    };
    QVarLengthArray<Text, 24> texts_;
    qsizetype total_ = 0;
};

// ---- keys -------------------------------------------------------------------

// The metadata's texts, in the order of their Metadata fields.
enum MetaText {
    network,
    sourceIP,
    sourcePort,
    destinationIP,
    destinationPort,
    host,
    process,
    processPath,
    remoteDestination,
    destinationIPASN,
    sourceIPASN,
    specialRules,
    specialProxy,
    textCount
};
enum MetaList { sourceGeoIP, destinationGeoIP, listCount };

// A metadata key: one of the texts (by its MetaText number) or one of these.
enum class MetadataKey { uid = textCount, dnsMode, sourceGeoIP, destinationGeoIP, other };

constexpr MetadataKey keyOf(MetaText text) { return MetadataKey(int(text)); }
MetaText textOf(MetadataKey key) { return MetaText(int(key)); }

MetadataKey metadataKey(std::string_view k) {
    using K = MetadataKey;
    switch (k.size()) {
    case 3:
        return is(k, "uid") ? K::uid : K::other;
    case 4:
        return is(k, "host") ? keyOf(host) : K::other;
    case 7:
        if (is(k, "network"))
            return keyOf(network);
        if (is(k, "process"))
            return keyOf(process);
        if (is(k, "dnsMode"))
            return K::dnsMode;
        return K::other;
    case 8:
        return is(k, "sourceIP") ? keyOf(sourceIP) : K::other;
    case 10:
        return is(k, "sourcePort") ? keyOf(sourcePort) : K::other;
    case 11:
        if (is(k, "processPath"))
            return keyOf(processPath);
        if (is(k, "sourceGeoIP"))
            return K::sourceGeoIP;
        if (is(k, "sourceIPASN"))
            return keyOf(sourceIPASN);
        return K::other;
    case 12:
        if (is(k, "specialRules"))
            return keyOf(specialRules);
        if (is(k, "specialProxy"))
            return keyOf(specialProxy);
        return K::other;
    case 13:
        return is(k, "destinationIP") ? keyOf(destinationIP) : K::other;
    case 15:
        return is(k, "destinationPort") ? keyOf(destinationPort) : K::other;
    case 16:
        if (is(k, "destinationGeoIP"))
            return K::destinationGeoIP;
        if (is(k, "destinationIPASN"))
            return keyOf(destinationIPASN);
        return K::other;
    case 17:
        return is(k, "remoteDestination") ? keyOf(remoteDestination) : K::other;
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
// (The metadata's texts are kept as read, and widened only for the rows
// that read them: no cache for them here.)
struct Caches {
    RecentTexts rule, rulePayload;
    Recent<DnsMode> dnsMode;
    RecentLists chains;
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

// ---- metadata --------------------------------------------------------------

using MetaData = Metadata::Data;
constexpr QString MetaData::*kTextFields[textCount] = {
    &MetaData::network,          &MetaData::sourceIP,        &MetaData::sourcePort,
    &MetaData::destinationIP,    &MetaData::destinationPort, &MetaData::host,
    &MetaData::process,          &MetaData::processPath,     &MetaData::remoteDestination,
    &MetaData::destinationIPASN, &MetaData::sourceIPASN,     &MetaData::specialRules,
    &MetaData::specialProxy};
constexpr QStringList MetaData::*kListFields[listCount] = {&MetaData::sourceGeoIP, &MetaData::destinationGeoIP};

// The metadata as read from the document, checked as the strict reader
// checks it; its texts still point into the document.
struct MetadataRead {
    qint64 uid = 0;
    std::optional<DnsMode> dnsMode;
    // Left unset but where `present` has their bit: a raw pair, since a
    // string_view would clear each one first.
    struct Text {
        const char *data;
        std::size_t size;
    } texts[textCount];
    std::optional<dom::array> lists[listCount];
    unsigned present = 0; // a bit per text

    MetadataRead() {} // the texts are set before they are read

    void setText(MetaText t, dom::element v) {
        const std::string_view text = stringOf(v);
        texts[t] = {text.data(), text.size()};
        present |= 1u << t;
    }
    void setList(MetaList l, dom::element v) {
        if (v.type() != element_type::ARRAY)
            throw Unsupported{};
        const dom::array items = dom::array(v);
        for (const dom::element item : items) {
            if (item.type() != element_type::STRING)
                throw Unsupported{};
        }
        lists[l] = items;
    }
};

// A connection's metadata kept as read, as bytes behind the record's id
// (one allocation for both), until a reader asks for it: its uid, its DNS
// mode, a bit per text present, each present text and each list item as a
// length (7 bits a byte) and its UTF-8 bytes.
namespace metadata_bytes {

void putLength(char *&out, std::size_t n) {
    while (n >= 0x80) {
        *out++ = char(0x80 | (n & 0x7f));
        n >>= 7;
    }
    *out++ = char(n);
}

std::size_t lengthSize(std::size_t n) {
    std::size_t size = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++size;
    }
    return size;
}

std::size_t takeLength(const char *&in) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto c = static_cast<unsigned char>(*in++);
        n |= std::size_t(c & 0x7f) << shift;
        if (!(c & 0x80))
            return n;
    }
}

std::string_view takeText(const char *&in) {
    const std::size_t n = takeLength(in);
    const std::string_view text(in, n);
    in += n;
    return text;
}

constexpr std::size_t kHead = sizeof(qint64) + 1 + sizeof(std::uint16_t);

std::size_t sizeOf(const MetadataRead &read) {
    std::size_t size = kHead;
    for (int t = 0; t < textCount; ++t) {
        if (read.present & (1u << t))
            size += lengthSize(read.texts[t].size) + read.texts[t].size;
    }
    for (const auto &list : read.lists) {
        std::size_t items = 0;
        if (list) {
            for (const dom::element item : *list) {
                const std::size_t n = std::string_view(item).size();
                size += lengthSize(n) + n;
                ++items;
            }
        }
        size += lengthSize(items);
    }
    return size;
}

void write(const MetadataRead &read, char *out) {
    std::memcpy(out, &read.uid, sizeof(qint64));
    out += sizeof(qint64);
    *out++ = char(read.dnsMode ? int(*read.dnsMode) + 1 : 0);
    const auto present = std::uint16_t(read.present);
    std::memcpy(out, &present, sizeof present);
    out += sizeof present;
    for (int t = 0; t < textCount; ++t) {
        if (!(read.present & (1u << t)))
            continue;
        putLength(out, read.texts[t].size);
        std::memcpy(out, read.texts[t].data, read.texts[t].size);
        out += read.texts[t].size;
    }
    for (const auto &list : read.lists) {
        std::size_t items = 0;
        if (list) {
            for (const dom::element item : *list) {
                Q_UNUSED(item);
                ++items; // counted, not size(): that stops at 2^24 - 1
            }
        }
        putLength(out, items);
        if (!list)
            continue;
        for (const dom::element item : *list) {
            const std::string_view text(item);
            putLength(out, text.size());
            std::memcpy(out, text.data(), text.size());
            out += text.size();
        }
    }
}

// The Metadata the bytes hold, its texts widened into one block.
Metadata read(const char *in) {
    MetaData d;
    std::memcpy(&d.uid, in, sizeof(qint64));
    in += sizeof(qint64);
    if (const int mode = static_cast<unsigned char>(*in++))
        d.dnsMode = DnsMode(mode - 1);
    std::uint16_t present;
    std::memcpy(&present, in, sizeof present);
    in += sizeof present;
    OneBlock block;
    for (int t = 0; t < textCount; ++t) {
        if (present & (1u << t))
            block.add(takeText(in), &(d.*kTextFields[t]));
    }
    QStringList lists[listCount];
    for (QStringList &list : lists) {
        const std::size_t n = takeLength(in);
        if (n == 0)
            continue; // an empty list is the default
        list.resize(qsizetype(n));
        for (QString &item : list)
            block.add(takeText(in), &item);
    }
    block.fill();
    for (int l = 0; l < listCount; ++l)
        d.*kListFields[l] = std::move(lists[l]);
    return Metadata(std::move(d));
}

} // namespace metadata_bytes

// ---- records ----------------------------------------------------------------

void readMetadata(dom::object object, Caches &c, MetadataRead &m) {
    using K = MetadataKey;
    for (const dom::key_value_pair field : object) {
        const K key = metadataKey(field.key);
        if (key == K::other)
            continue;
        const dom::element v = field.value;
        if (v.is_null()) {
            // null restores the default, as the strict reader does
            switch (key) {
            case K::uid:
                m.uid = 0;
                break;
            case K::dnsMode:
                m.dnsMode = std::nullopt;
                break;
            case K::sourceGeoIP:
                m.lists[sourceGeoIP].reset();
                break;
            case K::destinationGeoIP:
                m.lists[destinationGeoIP].reset();
                break;
            case K::other:
                break;
            default:
                m.present &= ~(1u << textOf(key));
                break;
            }
            continue;
        }
        switch (key) {
        case K::uid:
            m.uid = integer(v);
            break;
        case K::dnsMode:
            m.dnsMode = c.dnsMode.get(stringOf(v), dnsModeOf);
            break;
        case K::sourceGeoIP:
            m.setList(sourceGeoIP, v);
            break;
        case K::destinationGeoIP:
            m.setList(destinationGeoIP, v);
            break;
        case K::other:
            break;
        default:
            m.setText(textOf(key), v);
            break;
        }
    }
}

// The record's id and its metadata's bytes in one block: the id's UTF-16
// text (ended by a NUL, as every QString's) and after it the bytes. An id
// outside ASCII is made on its own.
LazyMetadata keptMetadata(const MetadataRead &read, std::string_view id, QString &idText) {
    const std::size_t bytes = metadata_bytes::sizeOf(read);
    const qsizetype n = qsizetype(id.size());
    unsigned char high = 0;
    for (const char c : id)
        high |= static_cast<unsigned char>(c);
    const bool idInBlock = n > 0 && !(high & 0x80);
    const qsizetype idChars = idInBlock ? n + 1 : 0;
    auto [header, block] = QTypedArrayData<char16_t>::allocate(idChars + qsizetype((bytes + 1) / 2));
    char *const kept = reinterpret_cast<char *>(block + idChars);
    metadata_bytes::write(read, kept);
    if (idInBlock) {
        for (qsizetype i = 0; i < n; ++i)
            block[i] = static_cast<unsigned char>(id[std::size_t(i)]);
        block[n] = u'\0';
        header->ref_.storeRelaxed(2); // the id's and the metadata's
        idText = QString(QStringPrivate(header, block, n));
    } else {
        idText = toQString(id);
    }
    return LazyMetadata(header, kept, metadata_bytes::read);
}

TrackerInfo trackerInfo(dom::object object, Caches &c) {
    using K = TrackerKey;
    // The members are gathered first and the record built from all of them
    // at once: a blank record would hold the shared default metadata, whose
    // reference count every decoding thread would then fight over.
    std::optional<std::string_view> id;
    QString rule, rulePayload;
    qint64 upload = 0, download = 0;
    std::optional<qint64> downloadSpeed, uploadSpeed;
    std::optional<DateTime> start;
    // Read where it stands, so that the document is read front to back.
    std::optional<MetadataRead> meta;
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
                id.reset();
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
            id = stringOf(v);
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
            readMetadata(dom::object(v), c, meta.emplace());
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
    if (!(id && start && meta && chains && hasRule && hasRulePayload))
        throw Unsupported{};
    QString idText;
    LazyMetadata metadata = keptMetadata(*meta, *id, idText);
    return TrackerInfo(TrackerInfo::Data{.id = std::move(idText),
                                         .upload = upload,
                                         .download = download,
                                         .start = *start,
                                         .metadata = std::move(metadata),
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
QList<TrackerInfo> convertAll(const dom::array &items) {
    const int threads = std::min(cpuThreads(), 8);
    if (threads == 1 || qsizetype(items.size()) < 2 * kMinSlice) {
        // One slice: straight through the list, no index of its items.
        Caches caches;
        QList<TrackerInfo> out;
        out.reserve(qsizetype(items.size()));
        for (const dom::element item : items) {
            if (item.type() == element_type::OBJECT)
                out.append(trackerInfo(dom::object(item), caches));
        }
        return out;
    }
    std::vector<dom::object> objects;
    objects.reserve(items.size());
    for (const dom::element item : items) {
        if (item.type() == element_type::OBJECT)
            objects.push_back(dom::object(item));
    }
    const qsizetype n = qsizetype(objects.size());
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
    return convertAll(dom::array(*connections));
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
