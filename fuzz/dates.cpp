// Dates as the core and stored records write them (`DateTime::tryParse`,
// `parseUtf8`). Properties: a date read and written reads back to the same
// instant and zone flag; the UTF-8 reader agrees with the text reader.
// Runs in UTC, so local times have no gaps or repeats.
#include "fuzz_support.h"
#include "veltrin/records/values.h"

#include <cstdlib>
#include <ctime>

using namespace veltrin;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("TZ", "UTC", 1);
    tzset();
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const QString text = in.restText();
    const std::optional<DateTime> value = DateTime::tryParse(text);
    if (text.toUtf8() == in.restBytes()) {
        std::optional<DateTime> fromUtf8;
        try {
            fromUtf8 = DateTime::parseUtf8(in.rest());
        } catch (const FormatError &) {
        }
        fuzz::check(fromUtf8 == value, "the UTF-8 reader agrees with the text reader", fuzz::text(text));
    }
    if (!value)
        return 0;
    const QString written = value->toIso8601String();
    const std::optional<DateTime> again = DateTime::tryParse(written);
    fuzz::check(again == value, "a date written reads back the same",
                fuzz::text(text) + " -> " + fuzz::text(written) + " -> " +
                    (again ? fuzz::text(again->toIso8601String()) : std::string("nothing")));
    (void)value->toQDateTime();
    (void)value->millisecondsSinceEpoch();
    return 0;
}
