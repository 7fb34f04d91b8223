// YAML loader and writer. Any text either loads or fails with
// YamlException; what loads is written, and the written text must load back
// (without merge keys: the writer's output has no aliases, so a "<<" in it
// is an ordinary key) to exactly the same value, kinds of numbers included.
#include "veltrin/yaml/yaml.h"
#include "fuzz_support.h"
#include "veltrin/common/json.h"

#include <cmath>

using namespace veltrin;

namespace {

// Equal values of equal kinds; NaN equals NaN, and -0.0 differs from 0.0.
bool same(const Json &a, const Json &b) {
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::number_float: {
        const double x = a.get<double>(), y = b.get<double>();
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) && std::isnan(y);
        return x == y && std::signbit(x) == std::signbit(y);
    }
    case Json::value_t::array: {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i]))
                return false;
        return true;
    }
    case Json::value_t::object: {
        if (a.size() != b.size())
            return false;
        auto j = b.begin();
        for (auto i = a.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !same(i.value(), j.value()))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const bool merge = in.byte() & 1;
    const std::string_view source = in.rest();
    Json loaded;
    try {
        loaded = merge ? loadPlainYaml(source) : plainYaml(source, false);
    } catch (const YamlException &) {
        return 0;
    }
    const std::string written = writeYaml(loaded);
    Json again;
    try {
        again = plainYaml(written, false);
    } catch (const YamlException &e) {
        fuzz::fail("written YAML loads back", std::string(e.what()) + "\n--- written:\n" + written);
    }
    // The detail is built only on failure: dumping a large value every run
    // costs more than the round trip itself.
    if (!same(loaded, again))
        fuzz::fail("written YAML loads back to the same value",
                   "--- value: " + loaded.dump() + "\n--- written:\n" + written + "--- read back: " + again.dump());
    fuzz::check(writeYaml(again) == written, "writing is stable");
    return 0;
}
