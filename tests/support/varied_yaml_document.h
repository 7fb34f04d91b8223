#pragma once

// A large document that reaches every way the YAML writer can write a text:
// plain keys and keys that look like numbers, booleans or null; texts that
// need quotes or escapes, with white space at the edges, colons, '#',
// characters outside ASCII, control bytes and malformed UTF-8; empty texts;
// multi-line texts that fit a literal block and ones that do not; and each
// kind of byte at every offset of texts of 0 to 40 bytes, so that a scanner
// working on several bytes at a time meets it at every position of its word.
// The same seed gives the same document on every platform (own generator, no
// standard distributions). Shared by the writer tests and the benchmark.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace veltrin::test {

class VariedYamlDocument {
public:
    using Json = nlohmann::ordered_json;

    // Short texts, each of one class the writer tells apart.
    static const std::vector<std::string> &fragments() {
        static const std::vector<std::string> list = {
            "alpha", "mixed-port", "a b", "rule-set:x", "a:b", "a#b", "_", "<<<", "...",
            // quotes and backslashes
            "\"", "\\", "p\"w\\1", "'", "a'b",
            // white space at the edges
            " ", " a", "a ", "\ta", "a\t", "  two  ",
            // colons and '#'
            ":", "a:", ":a", "a: b", "a #b", "#a", "a#", "... a", "...\tb",
            // words and numbers a reader would type
            "~", "=", "null", "Null", "NULL", "y", "N", "yes", "No", "ON", "off", "true", "False", "1", "-1", "+1",
            ".5", "-.5", "1a", "0x1F", "8.8.8.8", ".inf", "-.Inf", "+.INF", ".nan", ".NaN", "nan", "+.nan", "<<",
            // indicators at the start
            "-a", "?a", ",a", "[a", "]a", "{a", "}a", "&a", "*a", "!a", "|a", ">a", "%a", "@a", "`a",
            // characters outside ASCII
            "\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", "\xC2\xA0",
            "a\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x83x", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\x85", "\xC2\x9F",
            "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEF\xBF\xBD",
            // control bytes
            std::string(1, '\0'), "\x01", "\x07", "\x08", "\x0B", "\x0C", "\r", "\x1B", "\x1F", "\x7F", "\t", "\n",
            // line feeds
            "a\nb", "a\nb\n", "a\n\nb", "a\nb\n\n", "\na", " a\nb", "\ta\nb", "a\n\tb", "a\n  b", "a\r\nb", "a\nb\x01",
            "a\nb\xC2\x85", "\xE4\xB8\xAD\n\xF0\x9F\x98\x80", "\n", "\n\n", "a\n"};
        return list;
    }

    // Malformed UTF-8 (written as U+FFFD, so it does not read back as
    // itself): stray continuation bytes, truncated and overlong sequences,
    // surrogates, code points beyond U+10FFFF.
    static const std::vector<std::string> &malformedFragments() {
        static const std::vector<std::string> list = {"\x80",         "\xBF",
                                                      "\xC3",         "\xE4\xB8",
                                                      "\xF0\x9F\x98", "\xC0\x80",
                                                      "\xE0\x80\x80", "\xED\xA0\x80",
                                                      "\xED\xBF\xBF", "\xF4\x90\x80\x80",
                                                      "\xFF",         "\xFE",
                                                      "a\n\xFF",      "\xED\xA0\x80\xED\xB0\x80"};
        return list;
    }

    // Bytes and sequences placed at every offset of a run of 'a'.
    static const std::vector<std::string> &markers() {
        static const std::vector<std::string> list = {
            "\"", "\\",   "\n",       "\t",       "\r",           std::string(1, '\0'), "\x1F",
            " ",  "\x7F", "\xC3\xA9", "\xC2\x85", "\xE2\x80\xA8", "\xF0\x9F\x98\x80",   ":",
            "#",  "~",    "}"};
        return list;
    }

    static const std::vector<std::string> &malformedMarkers() {
        static const std::vector<std::string> list = {"\x80", "\xBF", "\xED\xA0\x80", "\xFF", "a\xC3", "\xE4\xB8"};
        return list;
    }

    // With `malformed` false, every text is valid UTF-8 and the document
    // reads back as itself.
    static Json make(std::uint64_t seed, int randomTexts, bool malformed = true) {
        VariedYamlDocument g(seed);
        g.pool_ = fragments();
        std::vector<std::string> markerList = markers();
        if (malformed) {
            g.pool_.insert(g.pool_.end(), malformedFragments().begin(), malformedFragments().end());
            markerList.insert(markerList.end(), malformedMarkers().begin(), malformedMarkers().end());
        }

        Json asValues = Json::array();
        Json asKeys = Json::object();
        for (const std::string &f : g.pool_) {
            asValues.push_back(f);
            if (f != "<<") // would read back as a merge
                asKeys[f] = f;
        }

        // Every marker at every offset of texts of 0 to 40 bytes (two and a
        // half 16-byte words), as values, as keys and in a literal block.
        Json boundaries = Json::array();
        for (const std::string &m : markerList) {
            Json values = Json::array();
            Json keys = Json::object();
            for (size_t length = 0; length <= 40; ++length) {
                values.push_back(std::string(length, 'a'));
                for (size_t at = 0; at <= length; ++at) {
                    std::string t(length, 'a');
                    t.insert(at, m);
                    values.push_back(t);
                    keys[t] = at;
                    values.push_back(at % 2 ? "line\n" + t : t + "\nline\n");
                }
            }
            boundaries.push_back(
                Json::object({{"marker", m}, {"values", std::move(values)}, {"keys", std::move(keys)}}));
        }

        // Long texts and keys around the implicit key limit.
        Json longTexts = Json::object();
        for (size_t length : {1000, 1021, 1022, 1023, 1024, 1025, 4096, 70000}) {
            longTexts[std::string(length, 'k')] = std::string(length, 'v');
            longTexts["-" + std::string(length - 2, 'k')] = std::string(length - 1, 'v') + "\"";
            std::string wide;
            while (wide.size() < length)
                wide += "\xE4\xB8\xAD";
            longTexts[wide] = wide + "\n" + wide;
        }

        // Random texts built from the fragments, as values, keys and nested
        // shapes, with the other scalar kinds in between.
        Json mixed = Json::array();
        for (int i = 0; i < randomTexts; ++i) {
            Json entry = Json::object();
            for (int n = g.pick(6); n > 0; --n) {
                std::string k = g.text(4);
                if (k == "<<")
                    continue;
                entry[k] = g.scalar();
            }
            Json list = Json::array();
            for (int n = g.pick(4); n > 0; --n)
                list.push_back(g.pick(3) ? g.scalar() : Json::object({{g.text(3), g.scalar()}}));
            entry["list"] = std::move(list);
            entry["empty"] = g.pick(2) ? Json::array() : Json::object();
            mixed.push_back(std::move(entry));
        }
        // Built apart and put in at the end: a reference into a map is lost
        // when the map grows.
        return Json::object({{"fragments", std::move(asValues)},
                             {"fragment keys", std::move(asKeys)},
                             {"boundaries", std::move(boundaries)},
                             {"long", std::move(longTexts)},
                             {"mixed", std::move(mixed)}});
    }

private:
    explicit VariedYamlDocument(std::uint64_t seed) : state_(seed) {}

    // splitmix64
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    int pick(int n) { return int(next() % std::uint64_t(n)); }

    std::string text(int maxPieces) {
        const std::vector<std::string> &f = pool_;
        std::string s;
        for (int n = pick(maxPieces + 1); n > 0; --n)
            s += f[size_t(pick(int(f.size())))];
        if (pick(8) == 0)
            s += std::string(size_t(pick(40)), 'x');
        return s;
    }

    Json scalar() {
        switch (pick(8)) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2:
            return std::int64_t(next() >> pick(64));
        case 3:
            return double(std::int64_t(next() >> 11)) / double(1 + pick(1000));
        default:
            return text(6);
        }
    }

    std::uint64_t state_;
    std::vector<std::string> pool_;
};

} // namespace veltrin::test
