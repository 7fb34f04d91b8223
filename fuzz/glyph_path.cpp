// Glyph path data (`parsePathData`): any text gives either a path or a
// reason, never both and never a crash; data over the length bound is
// refused unread; a text read twice gives the same path.
#include "fuzz_support.h"
#include "veltrin/kit/glyph.h"

using namespace veltrin;
using namespace veltrin::kit;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const QString text = in.restText();
    const PathDataResult result = parsePathData(text);
    fuzz::check(result.path.has_value() != !result.error.isEmpty(), "a path or a reason", fuzz::text(text.left(200)));
    if (text.size() > kMaxPathDataLength) {
        fuzz::check(!result.path, "longer data is refused");
        return 0;
    }
    if (result.path) {
        const PathDataResult again = parsePathData(text);
        fuzz::check(again.path && *again.path == *result.path, "the same text reads to the same path",
                    fuzz::text(text.left(200)));
    }
    return 0;
}
