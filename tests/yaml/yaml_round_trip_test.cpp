/*
 * Checks that the YAML writer and loader undo each other, on thousands of random values instead of
 * chosen examples. ValueGenerator builds nested values from one seeded random engine; the first
 * test writes a value, loads the text and compares the two with sameValue, which is stricter than
 * Json's own ==. The second test looks at bytes: a copy must give the same text, and so must the
 * loaded text when written again. Both seeds are fixed, so a failure can be met again under the
 * same index.
 */
#include "veltrin/yaml/yaml.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using veltrin::Json;

namespace {

// Same type and value; reals compare by bits (NaN equals NaN, -0.0 differs
// from 0.0) and maps compare in order.
bool sameValue(const Json &a, const Json &b) {
    // Json's == takes 1 and 1.0 as equal, and signed and unsigned integers too, so the types are
    // compared first. The loader therefore has to give back the signed kind for 5 and the unsigned
    // kind above the int64 range.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::number_float:
        // Comparing bits tells -0.0 from 0.0, which == would not; NaN needs its own test, since a
        // loaded NaN may carry other bits than the generated one.
        return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>()) ||
               (std::isnan(a.get<double>()) && std::isnan(b.get<double>()));
    case Json::value_t::object: {
        if (a.size() != b.size())
            return false;
        auto i = a.items().begin();
        auto j = b.items().begin();
        for (; i != a.items().end(); ++i, ++j)
            if (i.key() != j.key() || !sameValue(i.value(), j.value()))
                return false;
        return true;
    }
    case Json::value_t::array:
        if (a.size() != b.size())
            return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (!sameValue(a[k], b[k]))
                return false;
        return true;
    default:
        // Null, booleans, integers and texts: with the types known to match, == is exact.
        return a == b;
    }
}

// Random JSON-like values built from fragments that stress the writer's rules:
// indicators, YAML words, white space at the edges, line breaks, escapes and
// characters outside ASCII.
class ValueGenerator {
public:
    explicit ValueGenerator(std::uint64_t seed) : rng_(seed) {}

    Json value(int depth) {
        // The top is a list or a map. At depths 1 and 2 half the draws force a collection and the
        // rest pick from all nine kinds, so 11 in 18 nest further; depth 3 picks freely, and from
        // depth 4 on the kinds stop at 6, so the recursion ends.
        const int kind = depth == 0 ? 7 + pick(2) : depth < 3 && pick(2) ? 7 + pick(2) : pick(depth >= 4 ? 7 : 9);
        switch (kind) {
        case 0:
            return nullptr;
        case 1:
            return pick(2) == 0;
        case 2:
            return integer();
        case 3:
            return real();
        case 4:
        case 5:
        case 6:
            return text(8);
        case 7: {
            Json list = Json::array();
            for (int n = pick(5); n > 0; --n)
                list.push_back(value(depth + 1));
            return list;
        }
        default: {
            Json map = Json::object();
            for (int n = pick(6); n > 0; --n) {
                std::string k = text(4);
                // A repeated key is skipped as well, so a map can end up with fewer entries than
                // were drawn.
                if (k == "<<" || map.contains(k))
                    continue; // "<<" reads back as a merge key, by design
                map[k] = value(depth + 1);
            }
            return map;
        }
        }
    }

private:
    // Gives 0 to n - 1; n must be above zero, because it is the divisor.
    int pick(int n) { return int(rng_() % std::uint64_t(n)); }

    Json integer() {
        switch (pick(4)) {
        case 0:
            return std::int64_t(pick(2000)) - 1000;
        case 1:
            return std::int64_t(rng_());
        case 2:
            // Setting the top bit puts the value at 2^63 or above, where int64 cannot hold it and
            // the unsigned kind is needed.
            return rng_() | (std::uint64_t(1) << 63);
        default:
            return pick(2) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        }
    }

    Json real() {
        // Pairs such as 1e20 and 1e21, or 1e-6 and 1e-7, lie on either side of the point where the
        // writer changes from positional to exponential form.
        static const double kSpecial[] = {0.0,
                                          -0.0,
                                          1.0,
                                          0.1,
                                          1e20,
                                          1e21,
                                          1e-6,
                                          1e-7,
                                          1.5e-7,
                                          5e-324,
                                          std::numeric_limits<double>::max(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::nan("")};
        switch (pick(3)) {
        case 0:
            return kSpecial[pick(std::size(kSpecial))];
        case 1:
            // Up to a million either way, divided by a power of two from 1 to 2^19: the quotient
            // is exact, as in 3 / 8 = 0.375, and can have many decimals.
            return double(std::int64_t(rng_() % 2000000) - 1000000) / double(1 << pick(20));
        default: {
            double d;
            do
                d = std::bit_cast<double>(rng_());
            while (!std::isfinite(d));
            return d;
        }
        }
    }

    std::string text(int maxPieces) {
        // Half the texts avoid escapes, so that multi-line ones become literal blocks.
        static const char *const kPrintable[] = {"a",
                                                 "Z",
                                                 " ",
                                                 "  ",
                                                 "\t",
                                                 "\n",
                                                 "\n",
                                                 "#",
                                                 ": ",
                                                 "- ",
                                                 "\"",
                                                 "'",
                                                 "\\",
                                                 "|",
                                                 ">",
                                                 "...",
                                                 "--- ",
                                                 "\xC3\xA9",
                                                 "\xF0\x9F\x98\x80",
                                                 "\xC2\xA0",
                                                 "true",
                                                 "&x *y",
                                                 "!tag"};
        if (pick(2) == 0) {
            std::string s;
            // Twice as many pieces as in the other branch, up to 16 for a value and 8 for a key,
            // which makes texts of several lines likelier.
            for (int n = pick(2 * maxPieces + 1); n > 0; --n)
                s += kPrintable[pick(std::size(kPrintable))];
            return s;
        }
        // Pieces are joined at random, so "-" and "1.5" can become a text that looks like a
        // number. Each piece is whole, valid UTF-8 and has to be: the writer replaces malformed
        // bytes by U+FFFD, and such a text would not come back equal.
        static const char *const kPieces[] = {"a",
                                              "Z",
                                              "k-v",
                                              "0",
                                              "9",
                                              ".",
                                              " ",
                                              "  ",
                                              "\t",
                                              "\n",
                                              "\n",
                                              "\r",
                                              "#",
                                              ":",
                                              ": ",
                                              " #",
                                              "-",
                                              "?",
                                              "\"",
                                              "'",
                                              "\\",
                                              "{",
                                              "}",
                                              "[",
                                              "]",
                                              ",",
                                              "&",
                                              "*",
                                              "!",
                                              "|",
                                              ">",
                                              "%",
                                              "@",
                                              "`",
                                              "~",
                                              "=",
                                              "<<",
                                              "...",
                                              "---",
                                              "true",
                                              "null",
                                              "yes",
                                              "No",
                                              "1.5",
                                              "0x1F",
                                              ".inf",
                                              ".NaN",
                                              "-1",
                                              "\xC3\xA9",
                                              "\xE4\xB8\xAD",
                                              "\xF0\x9F\x98\x80",
                                              "\xC2\x85",
                                              "\xC2\xA0",
                                              "\xE2\x80\xA8",
                                              "\xE2\x80\xA9",
                                              "\xEF\xBB\xBF",
                                              "\x01",
                                              "\x7F",
                                              "\x1B",
                                              "\xE3\x80\x80",
                                              "\xEF\xBF\xBE",
                                              "\xC2\x9F",
                                              "\x08"};
        std::string s;
        for (int n = pick(maxPieces + 1); n > 0; --n)
            s += kPieces[pick(std::size(kPieces))];
        // The length is given because a plain "\0" would be taken as an empty C string and add
        // nothing.
        if (pick(20) == 0)
            s += std::string("\0", 1);
        return s;
    }

    // One engine feeds every draw, so adding or removing a pick changes the values after it, and
    // with them the counts the first test expects.
    std::mt19937_64 rng_;
};

TEST(YamlRoundTrip, LoadingWhatWasWrittenGivesTheValueBack) {
    ValueGenerator generate(20240607);
    int failures = 0;
    size_t literals = 0;
    size_t nested = 0;
    // Five failures end the run, which keeps a broken writer from filling the log with thousands
    // of documents.
    for (int i = 0; i < 5000 && failures < 5; ++i) {
        const Json v = generate.value(0);
        const std::string text = veltrin::writeYaml(v);
        // Adds 0 or 1, so this counts documents that contain the header |- at the end of a line,
        // not the blocks in them.
        literals += text.find("|") != std::string::npos && text.find("|-\n") != std::string::npos;
        nested += text.find("\n    ") != std::string::npos;
        try {
            const Json back = veltrin::loadPlainYaml(text);
            if (!sameValue(back, v)) {
                ++failures;
                ADD_FAILURE() << "value " << i << " differs\n"
                              << text << "\nwas " << v.dump() << "\ngot " << back.dump();
            }
        } catch (const veltrin::YamlException &e) {
            ++failures;
            ADD_FAILURE() << "value " << i << " unreadable: " << e.what() << "\n" << text << "\nwas " << v.dump();
        }
    }
    // The generator reaches the interesting shapes.
    EXPECT_GT(literals, 200u);
    // Without these floors a change to the generator could leave the test passing on flat,
    // single-line values. A run cut short by failures can miss them too.
    EXPECT_GT(nested, 500u);
}

TEST(YamlRoundTrip, WritingIsStable) {
    // The MD5 of the text decides whether a configuration is applied again:
    // equal values give equal bytes, and a loaded text writes back unchanged.
    ValueGenerator generate(7);
    for (int i = 0; i < 500; ++i) {
        const Json v = generate.value(0);
        const std::string text = veltrin::writeYaml(v);
        // Json(v) is a separate copy, so the text must depend on the content and not on the
        // object.
        EXPECT_EQ(veltrin::writeYaml(Json(v)), text);
        EXPECT_EQ(veltrin::writeYaml(veltrin::loadPlainYaml(text)), text);
    }
}

} // namespace
