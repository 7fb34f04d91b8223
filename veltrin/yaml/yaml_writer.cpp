#include "veltrin/yaml/yaml_writer.h"

#include "veltrin/yaml/yaml.h"
#include "veltrin/yaml/yaml_exception.h"

#include <nlohmann/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace veltrin {

namespace {

using Object = Json::object_t;
using Array = Json::array_t;
using Entry = Object::value_type;

constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Decodes the UTF-8 sequence at s[i]. Returns the code point and its length
// in len; a surrogate encoded in three bytes comes back as that surrogate (a
// lone one: UTF-8 has no pairs), and any other malformed sequence as kInvalid
// with len covering its longest well-formed prefix (at least one byte).
char32_t decodeAt(std::string_view s, size_t i, size_t &len) {
    const auto byte = [&](size_t k) -> unsigned {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100;
    };
    const unsigned b0 = byte(0);
    len = 1;
    if (b0 < 0x80)
        return b0;
    unsigned need;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return kInvalid;
    }
    for (unsigned k = 1; k <= need; ++k) {
        const unsigned b = byte(k);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return kInvalid;
        cp = (cp << 6) | (b & 0x3F);
        len = k + 1;
    }
    return cp;
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool needsEscape(char32_t c) {
    if (c < 0x20)
        return c != 0x09 && c != 0x0A;
    return (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || isSurrogate(c) || c == 0xFEFF || c == 0xFFFE ||
           c == 0xFFFF || c == kInvalid;
}

// White space as ECMAScript's \s class knows it.
bool isWhite(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Text that a YAML reader would take for null, a boolean (YAML 1.1 words
// included), a number, an infinity or a not-a-number when written plain.
bool looksNonString(std::string_view t) {
    static constexpr std::string_view kWords[] = {
        "~",    "null", "Null", "NULL",  "y",     "Y",     "yes", "Yes", "YES", "n",   "N",   "no",  "No", "NO",
        "true", "True", "TRUE", "false", "False", "FALSE", "on",  "On",  "ON",  "off", "Off", "OFF", "="};
    for (std::string_view w : kWords)
        if (t == w)
            return true;
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    const size_t afterSign = i;
    if (i < t.size() && t[i] == '.')
        ++i;
    if (i < t.size() && isDigit(t[i]))
        return true;
    if (afterSign < t.size() && t[afterSign] == '.') {
        const std::string_view rest = t.substr(afterSign + 1);
        if (rest == "inf" || rest == "Inf" || rest == "INF")
            return true;
    }
    return t == ".nan" || t == ".NaN" || t == ".NAN";
}

// A key that a reader could misread in block context when written plain.
bool looksUnsafe(std::string_view t) {
    static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    if (kIndicators.find(t.front()) != std::string_view::npos)
        return true;
    if (t.back() == ':')
        return true;
    bool previousWhite = false;
    char32_t last = 0;
    for (size_t i = 0; i < t.size();) {
        size_t len;
        const char32_t c = decodeAt(t, i, len);
        if (c == kInvalid || needsEscape(c))
            return true; // not plain either way; also keeps the checks below on valid text
        if (i == 0 && isWhite(c))
            return true;
        if (c == '\t' || c == '\n')
            return true;
        if (c == '#' && previousWhite)
            return true;
        if (c == ':' && i + 1 < t.size() && t[i + 1] == ' ')
            return true;
        previousWhite = isWhite(c);
        last = c;
        i += len;
    }
    return isWhite(last);
}

// "<<" written plain is a merge key to every merge-aware reader.
bool computePlainKey(std::string_view t) { return !t.empty() && t != "<<" && !looksUnsafe(t) && !looksNonString(t); }

// Readers take at most this many characters (from the key's first one to the
// ":") as an implicit key; a longer key is written in the explicit form.
constexpr size_t kImplicitKeyLimit = 1024;

size_t codePoints(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Bytes that cannot be copied into a double-quoted text as they are: ASCII
// controls, DEL, the quote and the backslash, and every byte of a multi-byte
// sequence (whose code point decides). A text holds a line feed only past its
// first such byte.
constexpr std::array<bool, 256> makeCareBytes() {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = b < 0x20 || b >= 0x7F || b == '"' || b == '\\';
    return t;
}
constexpr auto kCareBytes = makeCareBytes();

bool isCare(char c) { return kCareBytes[static_cast<unsigned char>(c)]; }

// The offset of the first byte at or after `i` that needs care, or `n`. Texts
// are mostly clean and short, so the scan takes 16 bytes per step (8 without
// SSE2) and stops at the first byte that matters.
size_t skipClean(const char *p, size_t i, size_t n) {
#if defined(__SSE2__)
    if (n - i >= 16) {
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i del = _mm_set1_epi8(0x7F);
        // Compared as signed bytes, 0x80 to 0xFF are below the space too.
        const auto careMask = [&](const char *at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, quote)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, del)));
            return static_cast<unsigned>(_mm_movemask_epi8(m));
        };
        for (; n - i >= 16; i += 16)
            if (const unsigned bits = careMask(p + i))
                return i + std::countr_zero(bits);
        if (i == n)
            return n;
        // The last 16 bytes, overlapping what was already found clean.
        const size_t back = 16 - (n - i);
        if (const unsigned bits = careMask(p + n - 16) >> back)
            return i + std::countr_zero(bits);
        return n;
    }
#endif
    for (; n - i >= 8; i += 8)
        if (isCare(p[i]) | isCare(p[i + 1]) | isCare(p[i + 2]) | isCare(p[i + 3]) | isCare(p[i + 4]) |
            isCare(p[i + 5]) | isCare(p[i + 6]) | isCare(p[i + 7]))
            break;
    for (; i < n; ++i)
        if (isCare(p[i]))
            return i;
    return n;
}

// Bytes that may stand anywhere in a key that is plain for certain: printable
// ASCII but the colon and '#', which matter next to a space or at the end.
// A key of these that starts with a letter, '_' or '/' and does not end with
// a space can only be misread as one of the YAML words.
constexpr std::array<bool, 256> makeKeyBytes() {
    std::array<bool, 256> t{};
    for (int b = 0x20; b < 0x7F; ++b)
        t[b] = b != ':' && b != '#';
    return t;
}
constexpr auto kKeyBytes = makeKeyBytes();

template <size_t N> bool isOneOf(const char *t, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (std::memcmp(t, w, N) == 0)
            return true;
    return false;
}

// The YAML 1.1 null and boolean words that begin with a letter.
bool isWord(std::string_view t) {
    const char *p = t.data();
    switch (t.size()) {
    case 1:
        return isOneOf<1>(p, {"y", "Y", "n", "N"});
    case 2:
        return isOneOf<2>(p, {"no", "No", "NO", "on", "On", "ON"});
    case 3:
        return isOneOf<3>(p, {"yes", "Yes", "YES", "off", "Off", "OFF"});
    case 4:
        return isOneOf<4>(p, {"null", "Null", "NULL", "true", "True", "TRUE"});
    case 5:
        return isOneOf<5>(p, {"false", "False", "FALSE"});
    default:
        return false;
    }
}

// Whether the key is plain, when that is evident from its bytes; nullopt when
// it needs the full check.
std::optional<bool> evidentPlainKey(std::string_view t) {
    if (t.empty())
        return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(t.front());
    if (!((first | 0x20) >= 'a' && (first | 0x20) <= 'z') && first != '_' && first != '/')
        return std::nullopt;
    if (t.back() == ' ')
        return std::nullopt;
    for (char c : t)
        if (!kKeyBytes[static_cast<unsigned char>(c)])
            return std::nullopt;
    return !isWord(t);
}

class YamlWriter {
public:
    YamlWriter() = default;
    explicit YamlWriter(const std::function<void(std::string_view)> *written) : written_(written) {}

    std::string take() {
        if (written_ && out_.size() > handedOut_)
            (*written_)(std::string_view(out_).substr(handedOut_));
        return std::move(out_);
    }

    void document(const Json &value) {
        if (isNonEmptyCollection(value))
            entries(value);
        else
            scalar(value, 2);
    }

    // One open collection: the elements still to write and where they go.
    struct Frame {
        const Entry *entry;
        const Entry *entryEnd;
        const Json *item;
        const Json *itemEnd;
        int indent;
        bool inlineFirst;
        bool first;
        bool isMap;
    };

    static Frame frameFor(const Json &collection, int indent, bool inlineFirst) {
        Frame f{nullptr, nullptr, nullptr, nullptr, indent, inlineFirst, true, collection.is_object()};
        if (f.isMap) {
            const Object &o = collection.get_ref<const Object &>();
            f.entry = o.data();
            f.entryEnd = o.data() + o.size();
        } else {
            const Array &a = collection.get_ref<const Array &>();
            f.item = a.data();
            f.itemEnd = a.data() + a.size();
        }
        return f;
    }

    static bool isNonEmptyCollection(const Json &v) { return (v.is_object() || v.is_array()) && !v.empty(); }

    void quotedText(std::string_view text) { quoted(text); }

    // A top-level map given as separate entries: the same bytes as the map.
    void entryList(const std::vector<YamlEntry> &list) {
        if (list.empty()) {
            out_ += "{}\n";
            return;
        }
        std::vector<Frame> stack;
        for (const YamlEntry &e : list) {
            handOut();
            keyAndColon(e.key, 0);
            if (e.items) {
                if (e.items->empty()) {
                    out_ += " []\n";
                    continue;
                }
                out_ += '\n';
                for (const Json *item : *e.items) {
                    handOut();
                    indent(2);
                    out_ += "- ";
                    if (isNonEmptyCollection(*item)) {
                        stack.push_back(frameFor(*item, 4, true));
                        run(stack);
                    } else {
                        scalar(*item, 4);
                    }
                }
                continue;
            }
            if (isNonEmptyCollection(*e.value)) {
                out_ += '\n';
                stack.push_back(frameFor(*e.value, 2, false));
                run(stack);
            } else {
                out_ += ' ';
                scalar(*e.value, 2);
            }
        }
    }

private:
    // Writes a non-empty map or list at the top level. Nested collections are
    // kept on an explicit stack, so deep values cannot exhaust the call stack.
    void entries(const Json &root) {
        std::vector<Frame> stack;
        stack.push_back(frameFor(root, 0, false));
        run(stack);
    }

    void run(std::vector<Frame> &stack) {
        while (!stack.empty()) {
            handOut();
            Frame &f = stack.back();
            const bool isMap = f.isMap;
            if (isMap ? f.entry == f.entryEnd : f.item == f.itemEnd) {
                stack.pop_back();
                continue;
            }
            if (!(f.first && f.inlineFirst))
                indent(f.indent);
            f.first = false;
            const int childIndent = f.indent + 2;
            const Json *v;
            bool inlineChild;
            if (isMap) {
                const Entry &e = *f.entry++;
                keyAndColon(e.first, f.indent);
                v = &e.second;
                if (isNonEmptyCollection(*v))
                    out_ += '\n';
                else
                    out_ += ' ';
                inlineChild = false;
            } else {
                v = f.item++;
                out_ += "- ";
                inlineChild = true;
            }
            if (isNonEmptyCollection(*v))
                stack.push_back(frameFor(*v, childIndent, inlineChild)); // f is stale from here
            else
                scalar(*v, childIndent);
        }
    }

    void scalar(const Json &value, int indentation) {
        switch (value.type()) {
        case Json::value_t::string:
            text(value.get_ref<const std::string &>(), indentation);
            break;
        case Json::value_t::object:
            out_ += "{}";
            break;
        case Json::value_t::array:
            out_ += "[]";
            break;
        default:
            plain(value);
            break;
        }
        out_ += '\n';
    }

    void plain(const Json &value) {
        char buf[32];
        switch (value.type()) {
        case Json::value_t::null:
            out_ += "null";
            return;
        case Json::value_t::boolean:
            out_ += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer: {
            const auto r = std::to_chars(buf, buf + sizeof buf, value.get<std::int64_t>());
            out_.append(buf, size_t(r.ptr - buf));
            return;
        }
        case Json::value_t::number_unsigned: {
            const auto r = std::to_chars(buf, buf + sizeof buf, value.get<std::uint64_t>());
            out_.append(buf, size_t(r.ptr - buf));
            return;
        }
        case Json::value_t::number_float:
            real(value.get<double>());
            return;
        case Json::value_t::binary:
            if (isNumberText(value)) {
                out_ += numberTextOf(value);
                return;
            }
            [[fallthrough]];
        default:
            throw YamlException("A binary or discarded value has no YAML form");
        }
    }

    // The shortest decimal that reads back as the same double: positional
    // when the leading digit's exponent is within -6..20 (".0" after an
    // integral value), otherwise d.ddde±x.
    void real(double d) {
        if (std::isnan(d)) {
            out_ += ".nan";
            return;
        }
        if (std::isinf(d)) {
            out_ += d > 0 ? ".inf" : "-.inf";
            return;
        }
        if (std::signbit(d)) {
            out_ += '-';
            d = -d;
        }
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
        const std::string_view sci(buf, r.ptr - buf);
        const size_t e = sci.find('e');
        char digits[24];
        size_t n = 0;
        for (size_t i = 0; i < e; ++i)
            if (sci[i] != '.')
                digits[n++] = sci[i];
        int exponent = 0;
        std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
        const std::string_view ds(digits, n);
        if (exponent >= -6 && exponent <= 20) {
            if (exponent < 0) {
                out_ += "0.";
                out_.append(size_t(-exponent - 1), '0');
                out_ += ds;
            } else if (n <= size_t(exponent) + 1) {
                out_ += ds;
                out_.append(size_t(exponent) + 1 - n, '0');
                out_ += ".0";
            } else {
                out_ += ds.substr(0, size_t(exponent) + 1);
                out_ += '.';
                out_ += ds.substr(size_t(exponent) + 1);
            }
            return;
        }
        out_ += ds[0];
        if (n > 1) {
            out_ += '.';
            out_ += ds.substr(1);
        }
        out_ += 'e';
        out_ += exponent < 0 ? '-' : '+';
        const auto x = std::to_chars(buf, buf + sizeof buf, exponent < 0 ? -exponent : exponent);
        out_.append(buf, size_t(x.ptr - buf));
    }

    // A text value: a literal block when it fits one, else double-quoted.
    // One scan finds the first byte that needs care; a text without one has
    // no line feed and nothing to escape.
    void text(std::string_view t, int indentation) {
        const size_t care = skipClean(t.data(), 0, t.size());
        if (care == t.size()) {
            out_ += '"';
            out_ += t;
            out_ += '"';
            return;
        }
        const void *lf = std::memchr(t.data() + care, '\n', t.size() - care);
        const size_t firstLf = lf ? static_cast<const char *>(lf) - t.data() : std::string_view::npos;
        if (firstLf != std::string_view::npos && fitsLiteral(t, firstLf, care))
            literal(t, indentation, firstLf);
        else
            quotedFrom(t, care);
    }

    void quoted(std::string_view text) { quotedFrom(text, skipClean(text.data(), 0, text.size())); }

    // Writes the text double-quoted; `care` is the offset of its first byte
    // that needs care (the text's size when none does).
    void quotedFrom(std::string_view text, size_t care) {
        out_ += '"';
        const char *p = text.data();
        const size_t n = text.size();
        size_t run = 0;
        size_t i = care;
        while (i < n) {
            const unsigned char b = static_cast<unsigned char>(p[i]);
            if (b < 0x80) {
                out_.append(p + run, i - run);
                switch (b) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                default:
                    escape(b);
                    break;
                }
                run = ++i;
            } else {
                size_t len;
                const char32_t c = decodeAt(text, i, len);
                if (c == kInvalid || isSurrogate(c)) {
                    out_.append(p + run, i - run);
                    out_ += kReplacement;
                    run = i + len;
                } else if (needsEscape(c)) {
                    out_.append(p + run, i - run);
                    escape(c);
                    run = i + len;
                }
                i += len;
            }
            i = skipClean(p, i, n);
        }
        out_.append(p + run, n - run);
        out_ += '"';
    }

    void escape(char32_t code) {
        static constexpr char kHex[] = "0123456789abcdef";
        switch (code) {
        case 0x00:
            out_ += "\\0";
            return;
        case 0x07:
            out_ += "\\a";
            return;
        case 0x08:
            out_ += "\\b";
            return;
        case 0x09:
            out_ += "\\t";
            return;
        case 0x0A:
            out_ += "\\n";
            return;
        case 0x0B:
            out_ += "\\v";
            return;
        case 0x0C:
            out_ += "\\f";
            return;
        case 0x0D:
            out_ += "\\r";
            return;
        case 0x1B:
            out_ += "\\e";
            return;
        case 0x85:
            out_ += "\\N";
            return;
        case 0x2028:
            out_ += "\\L";
            return;
        case 0x2029:
            out_ += "\\P";
            return;
        default:
            break;
        }
        if (code <= 0xFF) {
            const char e[] = {'\\', 'x', kHex[(code >> 4) & 0xF], kHex[code & 0xF]};
            out_.append(e, sizeof e);
        } else {
            const char e[] = {'\\',
                              'u',
                              kHex[(code >> 12) & 0xF],
                              kHex[(code >> 8) & 0xF],
                              kHex[(code >> 4) & 0xF],
                              kHex[code & 0xF]};
            out_.append(e, sizeof e);
        }
    }

    // Whether a text whose first line feed is at `firstLf` and first byte
    // needing care at `care` (both known from the scan) fits a literal block.
    static bool fitsLiteral(std::string_view text, size_t firstLf, size_t care) {
        if (firstLf == 0 || text.ends_with("\n\n") || text.front() == ' ' || text.front() == '\t')
            return false;
        const char *p = text.data();
        const size_t n = text.size();
        for (size_t i = care; i < n; i = skipClean(p, i, n)) {
            const unsigned char b = static_cast<unsigned char>(p[i]);
            if (b == '"' || b == '\\' || b == '\t' || b == '\n') {
                ++i;
                continue;
            }
            size_t len;
            if (needsEscape(decodeAt(text, i, len)))
                return false;
            i += len;
        }
        return true;
    }

    void literal(std::string_view text, int indentation, size_t firstLf) {
        if (text.ends_with('\n')) {
            out_ += '|';
            text.remove_suffix(1);
        } else {
            out_ += "|-";
        }
        size_t start = 0;
        size_t lf = firstLf < text.size() ? firstLf : std::string_view::npos;
        while (true) {
            const std::string_view piece =
                text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
            out_ += '\n';
            if (!piece.empty()) {
                indent(indentation);
                out_ += piece;
            }
            if (lf == std::string_view::npos)
                break;
            start = lf + 1;
            lf = text.find('\n', start);
        }
    }

    // At the start of a line, "..." followed by white space ends the
    // document: such a key would cut the configuration short when written
    // plain at the top level.
    static bool isDocumentEnd(std::string_view text) {
        return text.size() > 3 && text.starts_with("...") && (text[3] == ' ' || text[3] == '\t');
    }

    // A key and its ":", the key starting at column `indentation`. A key
    // whose written form is too long for an implicit key becomes "? key",
    // with ":" on the next line at the same column.
    void keyAndColon(std::string_view text, int indentation) {
        const size_t start = out_.size();
        if (indentation == 0 && isDocumentEnd(text))
            quoted(text);
        else
            key(text);
        const std::string_view written = std::string_view(out_).substr(start);
        if (written.size() > kImplicitKeyLimit && codePoints(written) > kImplicitKeyLimit) {
            out_.insert(start, "? ");
            out_ += '\n';
            indent(indentation);
        }
        out_ += ':';
    }

    void key(std::string_view text) {
        if (isPlainKey(text))
            out_ += text;
        else
            quoted(text);
    }

    // Most keys are short words and dashes whose verdict shows in one pass
    // over their bytes. The rest take the full check each time: a cache of
    // verdicts cost more in hashing than the check, and the keys that reach
    // it (domains, rule-set names) rarely repeat.
    static bool isPlainKey(std::string_view text) {
        if (const std::optional<bool> evident = evidentPlainKey(text))
            return *evident;
        return computePlainKey(text);
    }

    void indent(int n) { out_.append(size_t(n), ' '); }

    // Hands what is final to the reader once there is a good stretch of it
    // (fewer, longer stretches cost the reader less per byte). Called only
    // between entries and items: everything before one is final (a key that
    // turns explicit moves only its own text).
    void handOut() {
        constexpr size_t kStretch = 256 * 1024;
        if (written_ && out_.size() - handedOut_ >= kStretch) {
            (*written_)(std::string_view(out_).substr(handedOut_));
            handedOut_ = out_.size();
        }
    }

    std::string out_;
    const std::function<void(std::string_view)> *written_ = nullptr;
    size_t handedOut_ = 0;
};

} // namespace

std::string writeYaml(const Json &value) {
    YamlWriter writer;
    writer.document(value);
    return writer.take();
}

std::string writeYamlEntries(const std::vector<YamlEntry> &entries,
                             const std::function<void(std::string_view)> &written) {
    YamlWriter writer(written ? &written : nullptr);
    writer.entryList(entries);
    return writer.take();
}

std::string writeYamlQuoted(std::string_view text) {
    YamlWriter writer;
    writer.quotedText(text);
    return writer.take();
}

bool fitsYamlSingleQuotes(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t len;
        const char32_t c = decodeAt(text, i, len);
        if (c == '\n' || needsEscape(c))
            return false;
        i += len;
    }
    return true;
}

} // namespace veltrin
