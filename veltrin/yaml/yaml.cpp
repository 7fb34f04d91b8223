#include "veltrin/yaml/yaml.h"

#include <nlohmann/json.hpp>
#include <yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace veltrin {

namespace {

using Object = Json::object_t;
using Array = Json::array_t;

// Bounds of one conversion. Aliases copy the anchored node, and every copied
// node counts, so a short text cannot expand into an unbounded tree.
// The instrumented fuzz build converts some hundred times slower, so there
// the bounds are a tenth: the same paths, at a size it can afford.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr std::uint64_t kScale = 10;
#else
constexpr std::uint64_t kScale = 1;
#endif
constexpr std::uint64_t kNodeLimit = 2'000'000 / kScale;
constexpr int kDepthLimit = 512;
// Node counting alone does not bound memory here, because each alias gets
// its own copy of the anchored text (a 1 MB scalar behind two million aliases
// would need 2 TB), and each anchored node is copied once when it closes (so
// nested anchors copy what lies below them again). The scalar text copied
// either way is capped, and so are the nodes copied for anchors.
constexpr std::uint64_t kCopiedTextLimit = (std::uint64_t(64) << 20) / kScale;
// Maps with more entries than this find duplicate keys through a hash index
// instead of a scan.
constexpr size_t kIndexFrom = 16;

const char *const kExpandsPast = "The YAML expands past what can be read";

struct Mark {
    int line = 0;
    int column = 0;
};

Mark markOf(const yaml_mark_t &m) { return {int(m.line) + 1, int(m.column) + 1}; }

std::string at(const Mark &m) { return " at line " + std::to_string(m.line) + ", column " + std::to_string(m.column); }

[[noreturn]] void fail(const std::string &message, const Mark &m) {
    throw YamlException(message + at(m), m.line, m.column);
}

// ---- Scalar typing: the YAML 1.2 core schema, for plain scalars ----

bool allDigits(std::string_view s, int base) {
    if (s.empty())
        return false;
    for (char c : s) {
        const bool ok = base == 8    ? (c >= '0' && c <= '7')
                        : base == 10 ? (c >= '0' && c <= '9')
                                     : std::isxdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok)
            return false;
    }
    return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isDecimalReal(std::string_view s) {
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    } else {
        if (digits() == 0)
            return false;
        if (i < s.size() && s[i] == '.') {
            ++i;
            digits();
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == s.size();
}

Json decimalReal(std::string_view s) {
    const bool negative = s.front() == '-';
    if (s.front() == '-' || s.front() == '+')
        s.remove_prefix(1);
    double d = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Past the range of a double: a large exponent is infinite, a small one zero.
        const size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -d : d;
}

Json integer(std::string_view digits, bool negative, int base) {
    std::uint64_t magnitude = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (r.ec == std::errc()) {
        if (!negative && magnitude <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::int64_t(magnitude);
        if (!negative)
            return magnitude;
        if (magnitude <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1)
            return std::int64_t(0 - magnitude);
    }
    // Too large for 64 bits: keep the magnitude as a real.
    double d = 0;
    if (base == 10) {
        std::from_chars(digits.data(), digits.data() + digits.size(), d);
    } else {
        for (char c : digits)
            d = d * base + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return negative ? -d : d;
}

Json typePlain(std::string_view s) {
    if (s.empty())
        return nullptr;
    switch (s.front()) {
    case '~':
        if (s.size() == 1)
            return nullptr;
        break;
    case 'n':
    case 'N':
        if (s == "null" || s == "Null" || s == "NULL")
            return nullptr;
        break;
    case 't':
    case 'T':
        if (s == "true" || s == "True" || s == "TRUE")
            return true;
        break;
    case 'f':
    case 'F':
        if (s == "false" || s == "False" || s == "FALSE")
            return false;
        break;
    case '.':
    case '+':
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
        std::string_view body = s;
        const bool negative = body.front() == '-';
        if (body.front() == '-' || body.front() == '+')
            body.remove_prefix(1);
        if (body == ".inf" || body == ".Inf" || body == ".INF")
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        if (s == ".nan" || s == ".NaN" || s == ".NAN")
            return std::numeric_limits<double>::quiet_NaN();
        if (allDigits(body, 10))
            return integer(body, negative, 10);
        if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && allDigits(s.substr(2), 8))
            return integer(s.substr(2), false, 8);
        if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && allDigits(s.substr(2), 16))
            return integer(s.substr(2), false, 16);
        if (isDecimalReal(s))
            return decimalReal(s);
        break;
    }
    default:
        break;
    }
    return std::string(s);
}

// A number text's binary subtype: the letter N, so a stray one is easy to
// tell in a dump.
constexpr std::uint64_t kNumberTextSubtype = 0x4E;

// Whether the writer writes `value` as exactly `text`: then the text needs
// no keeping. Integers are checked without building a text.
bool writtenAs(std::string_view text, const Json &value) {
    char buf[32];
    std::to_chars_result r{};
    switch (value.type()) {
    case Json::value_t::number_integer:
        r = std::to_chars(buf, buf + sizeof buf, value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        r = std::to_chars(buf, buf + sizeof buf, value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float: {
        std::string written = writeYaml(value);
        written.pop_back();
        return text == written;
    }
    default:
        return true;
    }
    return text == std::string_view(buf, size_t(r.ptr - buf));
}

// The text a map key takes when it is not text already.
std::string keyText(const Json &key) {
    switch (key.type()) {
    case Json::value_t::string:
        return key.get<std::string>();
    case Json::value_t::number_float: {
        const double d = key.get<double>();
        if (std::isnan(d))
            return "NaN";
        if (std::isinf(d))
            return d > 0 ? "Infinity" : "-Infinity";
        std::string text = writeYaml(key);
        text.pop_back();
        return text;
    }
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return key.dump();
    default: {
        // A collection used as a key: its compact JSON text.
        Json plain = key;
        numberTextsToValues(plain);
        return plain.dump();
    }
    }
}

// A completed anchored node, copied at each alias that names it, with what
// converting it costs: its node count, its height and its scalar text size.
struct Anchored {
    Json value;
    std::uint64_t count = 0;
    int height = 0;
    std::uint64_t textBytes = 0;
    // A scalar's text as a map key, and whether as a key it merges; for a
    // collection, its text as a key, made when an alias first needs it.
    std::string keyText;
    bool mergeKey = false;
};

class PlainYaml {
public:
    PlainYaml(bool applyMergeKeys, YamlNumbers numbers)
        : applyMergeKeys_(applyMergeKeys), keepText_(numbers != YamlNumbers::values),
          textsOnly_(numbers == YamlNumbers::textsOnly) {
        if (!yaml_parser_initialize(&parser_))
            throw YamlException("Out of memory while reading YAML");
        event_.type = YAML_NO_EVENT;
        stack_.reserve(32);
    }
    ~PlainYaml() {
        yaml_event_delete(&event_);
        yaml_parser_delete(&parser_);
    }
    PlainYaml(const PlainYaml &) = delete;
    PlainYaml &operator=(const PlainYaml &) = delete;

    Json load(std::string_view text) {
        static const unsigned char kEmpty[] = "";
        const auto *input = text.empty() ? kEmpty : reinterpret_cast<const unsigned char *>(text.data());
        yaml_parser_set_input_string(&parser_, input, text.size());
        bool documentSeen = false;
        while (true) {
            yaml_event_delete(&event_);
            if (!yaml_parser_parse(&parser_, &event_))
                parserError();
            mark_ = markOf(event_.start_mark);
            switch (event_.type) {
            case YAML_DOCUMENT_START_EVENT:
                if (documentSeen)
                    fail("Only one YAML document was expected, found another", mark_);
                documentSeen = true;
                break;
            case YAML_SCALAR_EVENT:
                onScalar();
                break;
            case YAML_ALIAS_EVENT:
                onAlias();
                break;
            case YAML_SEQUENCE_START_EVENT:
                open(false, event_.data.sequence_start.anchor);
                break;
            case YAML_MAPPING_START_EVENT:
                open(true, event_.data.mapping_start.anchor);
                break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT:
                close();
                break;
            case YAML_STREAM_END_EVENT:
                return std::move(result_);
            default:
                break;
            }
        }
    }

private:
    enum class Role {
        Value,     // an ordinary value (or the root)
        Key,       // a collection used as a map key
        MergeList, // the list under a resolved "<<": its items are merge sources
    };

    struct Frame {
        // A map gathers its entries here and becomes a Json object when it
        // closes: growing the object itself would deep-copy its values, since
        // entries with a const key cannot be moved when the vector grows.
        bool isMap = false;
        std::vector<std::pair<std::string, Json>> entries;
        Json value;
        Array *array = nullptr;
        Role role = Role::Value;
        Mark start; // where the node opens, for errors about it
        int childDepth = 0;
        std::uint64_t countStart = 0;
        std::uint64_t textStart = 0;
        int height = 0;
        std::string anchor;
        // Map state: the pending key, and the merge sources seen so far.
        bool haveKey = false;
        bool keyIsMerge = false;
        std::string key;
        std::vector<Json> mergeSources;
        std::unique_ptr<std::unordered_map<std::string, size_t>> index;
        // A collection used as a key, or inside one, writes its text as a
        // key into `forms_` as its events come (from `formStart` on): an
        // inner key's text stands in the outer one as written, never
        // escaped again.
        bool formed = false;
        bool formHasChild = false;
        size_t formStart = 0;
    };

    [[noreturn]] void parserError() {
        if (parser_.error == YAML_MEMORY_ERROR)
            throw YamlException("Out of memory while reading YAML");
        const std::string problem = parser_.problem ? parser_.problem : "malformed YAML";
        if (parser_.error == YAML_READER_ERROR)
            throw YamlException(problem + " at byte " + std::to_string(parser_.problem_offset));
        const Mark m = markOf(parser_.problem_mark);
        std::string message = problem + at(m);
        if (parser_.context)
            message += std::string(" (") + parser_.context + at(markOf(parser_.context_mark)) + ")";
        throw YamlException(message, m.line, m.column);
    }

    void charge(std::uint64_t nodes, int deepest) {
        count_ += nodes;
        if (count_ > kNodeLimit || deepest > kDepthLimit)
            throw YamlException(kExpandsPast, mark_.line, mark_.column);
    }

    Frame *parent() { return stack_.empty() ? nullptr : &stack_.back(); }
    int depthHere() { return stack_.empty() ? 0 : stack_.back().childDepth; }
    bool atKey() { return !stack_.empty() && stack_.back().isMap && !stack_.back().haveKey; }
    bool atMergeValue() { return !stack_.empty() && stack_.back().isMap && stack_.back().keyIsMerge; }

    // `merges`: the key is a merge key ("<<" plain and untagged, or tagged
    // as a merge); a quoted or text-tagged "<<" is an ordinary key.
    void setKey(Frame &map, std::string key, bool merges) {
        map.keyIsMerge = applyMergeKeys_ && merges;
        map.key = std::move(key);
        map.haveKey = true;
    }

    void remember(const std::string &anchor, const Json &value, std::uint64_t count, int height, std::uint64_t text,
                  std::string keyText = {}, bool mergeKey = false) {
        if (anchor.empty())
            return;
        anchorNodes_ += count;
        if (anchorNodes_ > kNodeLimit)
            throw YamlException(kExpandsPast, mark_.line, mark_.column);
        chargeCopiedText(text);
        anchors_[anchor] = Anchored{value, count, height, text, std::move(keyText), mergeKey};
    }

    static bool isCoreSchemaTag(const char *tag) {
        return std::strcmp(tag, YAML_NULL_TAG) == 0 || std::strcmp(tag, YAML_BOOL_TAG) == 0 ||
               std::strcmp(tag, YAML_INT_TAG) == 0 || std::strcmp(tag, YAML_FLOAT_TAG) == 0;
    }

    static Json typedScalar(const yaml_event_t &e) {
        const auto &s = e.data.scalar;
        const std::string_view text(reinterpret_cast<const char *>(s.value), s.length);
        const char *tag = reinterpret_cast<const char *>(s.tag);
        if (tag) {
            if (std::strcmp(tag, "!") == 0 || std::strcmp(tag, YAML_STR_TAG) == 0)
                return std::string(text);
            if (std::strcmp(tag, YAML_FLOAT_TAG) == 0) {
                // A real even when the text reads as an integer ("1").
                Json value = typePlain(text);
                if (value.is_number_integer())
                    return double(value.get<std::int64_t>());
                if (value.is_number_unsigned())
                    return double(value.get<std::uint64_t>());
                return value;
            }
            if (isCoreSchemaTag(tag))
                return typePlain(text);
        }
        if (s.style == YAML_PLAIN_SCALAR_STYLE)
            return typePlain(text);
        return std::string(text);
    }

    // The text of a scalar used as a map key. The core reads its maps with
    // text keys, so a key is its source text (0x10, 1.50, ~ and False stay
    // as written, and distinct keys never collapse); only a key given an
    // explicit type tag takes that type's standard text.
    static std::string scalarKeyText(const yaml_event_t &e, const Json &typed) {
        const auto &s = e.data.scalar;
        const char *tag = reinterpret_cast<const char *>(s.tag);
        if (tag && isCoreSchemaTag(tag))
            return keyText(typed);
        return std::string(reinterpret_cast<const char *>(s.value), s.length);
    }

    static bool isMergeKey(const yaml_event_t &e) {
        const auto &s = e.data.scalar;
        if (s.length != 2 || std::memcmp(s.value, "<<", 2) != 0)
            return false;
        const char *tag = reinterpret_cast<const char *>(s.tag);
        if (tag)
            return std::strcmp(tag, "tag:yaml.org,2002:merge") == 0;
        return s.style == YAML_PLAIN_SCALAR_STYLE;
    }

    static std::string anchorOf(const yaml_char_t *anchor) {
        return anchor ? std::string(reinterpret_cast<const char *>(anchor)) : std::string();
    }

    void onScalar() {
        const auto &s = event_.data.scalar;
        text_ += s.length;
        if (!s.anchor && !s.tag && atKey()) {
            // The common key: its source text.
            std::string key(reinterpret_cast<const char *>(s.value), s.length);
            if (formChild())
                forms_ += Json(key).dump();
            setKey(stack_.back(), std::move(key), isMergeKey(event_));
            return;
        }
        if (textsOnly_ && !s.anchor && !atKey()) {
            // Only number texts count here: other values are not even typed.
            charge(1, depthHere());
            // Inside a collection key the key's text takes the typed value,
            // as a full load gives it.
            if (formChild())
                forms_ += typedScalar(event_).dump();
            deliver(plainNumberText(event_), 0, mark_);
            return;
        }
        const std::string anchor = anchorOf(s.anchor);
        Json value = typedScalar(event_);
        if (keepText_ && !s.tag && s.style == YAML_PLAIN_SCALAR_STYLE && value.is_number()) {
            const std::string_view source(reinterpret_cast<const char *>(s.value), s.length);
            if (!writtenAs(source, value))
                value = numberText(source);
        }
        // A value's key text is kept only for an alias that makes it a key.
        const bool isKey = atKey();
        std::string key = isKey || !anchor.empty() ? scalarKeyText(event_, value) : std::string();
        const bool merges = isMergeKey(event_);
        if (isKey) {
            // Keys are not converted nodes: only their text form is kept.
            if (formChild())
                forms_ += Json(key).dump();
            remember(anchor, value, 1, 0, event_.data.scalar.length, key, merges);
            setKey(stack_.back(), std::move(key), merges);
            return;
        }
        if (textsOnly_ && !isNumberText(value))
            value = nullptr;
        charge(1, depthHere());
        if (formChild())
            forms_ += (isNumberText(value) ? numberValue(value) : value).dump();
        remember(anchor, value, 1, 0, event_.data.scalar.length, std::move(key), merges);
        deliver(std::move(value), 0, mark_);
    }

    // The scalar as a number text when it is one, else null.
    static Json plainNumberText(const yaml_event_t &e) {
        const auto &s = e.data.scalar;
        if (s.tag || s.style != YAML_PLAIN_SCALAR_STYLE || s.length == 0)
            return nullptr;
        const char first = char(s.value[0]);
        if (!(first == '.' || first == '+' || first == '-' || (first >= '0' && first <= '9')))
            return nullptr;
        const std::string_view source(reinterpret_cast<const char *>(s.value), s.length);
        const Json value = typePlain(source);
        return value.is_number() && !writtenAs(source, value) ? numberText(source) : Json();
    }

    // Begins the text of a child of the innermost collection, when that
    // collection keeps one: false otherwise.
    bool formChild() {
        Frame *p = parent();
        if (!p || !p->formed)
            return false;
        if (p->isMap && p->haveKey) {
            forms_ += ':';
        } else {
            if (p->formHasChild)
                forms_ += ',';
            p->formHasChild = true;
        }
        return true;
    }

    // The text as a key of an anchored collection, made once per anchor
    // (its compact JSON text), and counted at every alias that copies it.
    const std::string &collectionKeyText(Anchored &a) {
        if (a.keyText.empty()) {
            a.keyText = keyText(a.value);
            chargeCopiedText(a.keyText.size());
        }
        chargeCopiedText(a.keyText.size());
        return a.keyText;
    }

    void onAlias() {
        const std::string name = anchorOf(event_.data.alias.anchor);
        const auto found = anchors_.find(name);
        if (found == anchors_.end())
            fail("Unknown anchor '" + name + "'", mark_);
        Anchored &a = found->second;
        const bool collection = a.value.is_object() || a.value.is_array();
        if (atKey() && !collection) {
            chargeCopiedText(a.keyText.size());
            if (formChild())
                forms_ += Json(a.keyText).dump();
            setKey(stack_.back(), a.keyText, a.mergeKey);
            return;
        }
        const int depth = depthHere();
        if (formChild()) {
            if (collection)
                forms_ += collectionKeyText(a);
            else
                forms_ += a.value.dump();
        }
        if (atMergeValue() && a.value.is_array()) {
            // The anchored list stands for its items, each a merge source.
            if (!a.value.empty())
                charge(a.count - 1, depth + a.height - 1);
            chargeText(a.textBytes);
            Frame &map = stack_.back();
            for (const Json &item : a.value) {
                if (!item.is_object())
                    refuseMergeSource(item, true, mark_);
                map.mergeSources.push_back(item);
            }
            map.height = std::max(map.height, a.height);
            map.haveKey = map.keyIsMerge = false;
            return;
        }
        charge(a.count, depth + a.height);
        chargeText(a.textBytes);
        if (atKey()) {
            setKey(stack_.back(), collectionKeyText(a), false);
            return;
        }
        deliver(Json(a.value), a.height, mark_);
    }

    void chargeText(std::uint64_t bytes) {
        text_ += bytes;
        chargeCopiedText(bytes);
    }

    void chargeCopiedText(std::uint64_t bytes) {
        copiedText_ += bytes;
        if (copiedText_ > kCopiedTextLimit)
            throw YamlException(kExpandsPast, mark_.line, mark_.column);
    }

    void open(bool isMap, const yaml_char_t *anchorName) {
        Frame f;
        f.start = mark_;
        f.anchor = anchorOf(anchorName);
        if (!f.anchor.empty())
            anchors_.erase(f.anchor); // an alias inside the node it names is an error
        const int depth = depthHere();
        if (atKey())
            f.role = Role::Key;
        else if (!isMap && atMergeValue())
            f.role = Role::MergeList;
        f.countStart = count_;
        f.textStart = text_;
        f.formed = formChild() || f.role == Role::Key;
        if (f.formed) {
            f.formStart = forms_.size();
            forms_ += isMap ? '{' : '[';
        }
        if (f.role == Role::MergeList) {
            // Not a converted node itself: its items take the map's entry depth.
            f.childDepth = depth;
        } else {
            charge(1, depth);
            f.childDepth = depth + 1;
        }
        if (isMap) {
            f.isMap = true;
            if (!spareEntries_.empty()) {
                f.entries = std::move(spareEntries_.back());
                spareEntries_.pop_back();
            }
        } else {
            f.value = Json::array();
            f.array = f.value.get_ptr<Array *>();
        }
        stack_.push_back(std::move(f));
    }

    void close() {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (f.isMap) {
            applyMerges(f);
            f.value = Json::object();
            Object &o = *f.value.get_ptr<Object *>();
            o.reserve(f.entries.size());
            for (auto &entry : f.entries)
                if (!textsOnly_ || !entry.second.is_null())
                    o.Object::Container::emplace_back(std::move(entry.first), std::move(entry.second));
            f.entries.clear();
            spareEntries_.push_back(std::move(f.entries)); // its capacity serves the next map
        }
        const std::uint64_t count = count_ - f.countStart + (f.role == Role::MergeList ? 1 : 0);
        std::string form;
        if (f.formed) {
            forms_ += f.isMap ? '}' : ']';
            if (f.role == Role::Key || !f.anchor.empty()) {
                form = forms_.substr(f.formStart);
                chargeCopiedText(form.size());
            }
            if (!stack_.back().formed)
                forms_.resize(f.formStart); // the outermost key is complete
        }
        remember(f.anchor, f.value, count, f.height, text_ - f.textStart, f.anchor.empty() ? std::string() : form);
        switch (f.role) {
        case Role::Key:
            setKey(stack_.back(), std::move(form), false);
            break;
        case Role::MergeList: {
            Frame &map = stack_.back();
            for (Json &item : *f.array)
                map.mergeSources.push_back(std::move(item)); // each a map: deliver checked it
            map.height = std::max(map.height, f.height);
            map.haveKey = map.keyIsMerge = false;
            break;
        }
        case Role::Value:
            deliver(std::move(f.value), f.height, f.start);
            break;
        }
    }

    // Places a converted node, which starts at `where`, in its parent (or as
    // the result).
    void deliver(Json &&value, int height, const Mark &where) {
        Frame *p = parent();
        if (!p) {
            result_ = std::move(value);
            return;
        }
        p->height = std::max(p->height, height + 1);
        if (p->array) {
            if (p->role == Role::MergeList && !value.is_object())
                refuseMergeSource(value, true, where);
            p->array->push_back(std::move(value));
            return;
        }
        if (p->keyIsMerge) {
            if (!value.is_object())
                refuseMergeSource(value, false, where);
            p->mergeSources.push_back(std::move(value));
        } else {
            put(*p, std::move(p->key), std::move(value), true);
        }
        p->haveKey = p->keyIsMerge = false;
    }

    // Stores an entry; a repeated key keeps its first position and takes the
    // new value when replace is set (explicit keys), or is left alone (merged).
    static void put(Frame &map, std::string &&key, Json &&value, bool replace) {
        auto &o = map.entries;
        if (map.index) {
            const auto found = map.index->find(key);
            if (found != map.index->end()) {
                if (replace)
                    o[found->second].second = std::move(value);
                return;
            }
            map.index->emplace(key, o.size());
        } else {
            for (auto &entry : o) {
                if (entry.first == key) {
                    if (replace)
                        entry.second = std::move(value);
                    return;
                }
            }
            if (o.size() + 1 > kIndexFrom) {
                map.index = std::make_unique<std::unordered_map<std::string, size_t>>();
                map.index->reserve(o.size() * 2);
                for (size_t i = 0; i < o.size(); ++i)
                    map.index->emplace(o[i].first, i);
                map.index->emplace(key, o.size());
            }
        }
        o.emplace_back(std::move(key), std::move(value));
    }

    // A merge takes maps only, as other YAML readers have it: anything else
    // would be dropped without a word, and the keys the user meant to share
    // would silently be missing.
    [[noreturn]] static void refuseMergeSource(const Json &value, bool inList, const Mark &where) {
        fail(std::string(inList ? "A merge (\"<<\") list holds only maps, found "
                                : "A merge (\"<<\") takes a map or a list of maps, found ") +
                 kindOf(value),
             where);
    }

    static const char *kindOf(const Json &value) {
        switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "a map";
        default:
            return "a number";
        }
    }

    // Explicit keys win over merged ones, an earlier source over a later one.
    static void applyMerges(Frame &map) {
        for (Json &source : map.mergeSources)
            for (auto &entry : *source.get_ptr<Object *>())
                put(map, std::string(entry.first), std::move(entry.second), false);
        map.mergeSources.clear();
    }

    const bool applyMergeKeys_;
    const bool keepText_;
    const bool textsOnly_;
    yaml_parser_t parser_{};
    yaml_event_t event_{};
    Mark mark_;
    std::vector<Frame> stack_;
    std::vector<std::vector<std::pair<std::string, Json>>> spareEntries_;
    std::unordered_map<std::string, Anchored> anchors_;
    std::string forms_;
    Json result_;
    std::uint64_t count_ = 0;
    std::uint64_t text_ = 0;
    std::uint64_t copiedText_ = 0;
    std::uint64_t anchorNodes_ = 0;
};

} // namespace

Json plainYaml(std::string_view text, bool applyMergeKeys, YamlNumbers numbers) {
    PlainYaml loader(applyMergeKeys, numbers);
    return loader.load(text);
}

Json loadPlainYaml(std::string_view text, YamlNumbers numbers) { return plainYaml(text, true, numbers); }

Json numberText(std::string_view source) {
    return Json::binary(Json::binary_t::container_type(source.begin(), source.end()), kNumberTextSubtype);
}

bool isNumberText(const Json &value) {
    if (!value.is_binary())
        return false;
    const Json::binary_t &bytes = value.get_binary();
    return bytes.has_subtype() && bytes.subtype() == kNumberTextSubtype;
}

std::string_view numberTextOf(const Json &value) {
    if (!isNumberText(value))
        return {};
    const Json::binary_t &bytes = value.get_binary();
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

Json numberValue(const Json &value) { return isNumberText(value) ? typePlain(numberTextOf(value)) : value; }

void numberTextsToValues(Json &value) {
    if (value.is_binary()) {
        if (isNumberText(value))
            value = numberValue(value);
    } else if (value.is_structured()) {
        for (Json &child : value)
            numberTextsToValues(child);
    }
}

void restoreNumberTexts(Json &answer, const Json &source) {
    if (isNumberText(source)) {
        const bool same = answer.is_number()   ? answer == numberValue(source)
                          : answer.is_string() ? answer.get_ref<const std::string &>() == numberTextOf(source)
                                               : false;
        if (same)
            answer = source;
        return;
    }
    if (answer.is_array() && source.is_array()) {
        const size_t n = std::min(answer.size(), source.size());
        for (size_t i = 0; i < n; ++i)
            restoreNumberTexts(answer[i], source[i]);
        return;
    }
    if (!answer.is_object() || !source.is_object())
        return;
    // Both readings usually hold a map's keys in the same order: look at the
    // same position first, so a large map is not searched key by key.
    const Object &from = *source.get_ptr<const Object *>();
    const Object::Container &inOrder = from;
    size_t i = 0;
    for (auto &[key, value] : *answer.get_ptr<Object *>()) {
        if (i < inOrder.size() && inOrder[i].first == key) {
            restoreNumberTexts(value, inOrder[i].second);
        } else if (const auto found = from.find(key); found != from.end()) {
            restoreNumberTexts(value, found->second);
        }
        ++i;
    }
}

const Yaml &yaml() {
    static const Yaml instance;
    return instance;
}

} // namespace veltrin
