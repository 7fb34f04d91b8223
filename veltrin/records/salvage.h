#pragma once

// Tolerant decoding of stored records: a damaged or outdated value costs
// only itself, never the whole record.
//
//     Config config = decodeSalvaging<Config>(QStringLiteral("config"), json,
//                                             [](const Json &j) { return Config::fromJson(j); });
//
// `decodeSalvaging` runs the strict reader; when it fails, the object is
// rebuilt entry by entry (lists item by item, nested objects key by key),
// keeping every value the reader still accepts, logs one warning naming the
// dropped values by path ("a.b[2]") and decodes what is left.
// `decodeOrRestoreDefault` replaces a value that cannot be decoded at all by
// a default and logs it.
//
// A value is judged in the candidate as it stands: the object's entries
// are taken in order until the object is accepted (so required values come
// first), then each further entry, and each list item, is judged alone on
// that accepted part, and the ones kept are tried together once. So the
// reader decodes each value a bounded number of times and the salvage is
// linear in the record's size. Values that are accepted alone but refused
// together fall back to being taken in order, each judged with the ones
// kept before it.
//
// While a salvage is probing candidates, nested salvages (a reader that
// itself salvages an inner record) log nothing; the count of running probes
// is kept per thread, so a salvage on one worker never silences another.

// The templates below copy and inspect Json values, so they need its
// definition, not only its name.
#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace veltrin {

namespace salvage {

// Raises the probe depth for its lifetime.
class ProbeScope {
public:
    ProbeScope();
    ~ProbeScope();
    ProbeScope(const ProbeScope &) = delete;
    ProbeScope &operator=(const ProbeScope &) = delete;
};

bool isProbing();

// Rebuilds `object` from the values that `accepts` takes (see above);
// appends the paths of dropped values to `dropped`. Runs under a ProbeScope.
Json salvageObject(const Json &object, const std::function<bool(const Json &)> &accepts, QStringList &dropped);

void logDiscarded(const QString &label, const QStringList &paths, std::exception_ptr error);
void logRestored(const QString &label, std::exception_ptr error);

bool isObject(const Json &value);

// Whether `decoder` reads `candidate` without failing.
template <typename Decoder> bool decodes(Decoder &decoder, const Json &candidate) {
    try {
        (void)decoder(candidate);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace salvage

template <typename Decoder>
auto decodeSalvaging(const QString &label, const Json &object, Decoder &&decoder) -> decltype(decoder(object)) {
    std::exception_ptr firstError;
    try {
        return decoder(object);
    } catch (...) {
        if (!salvage::isObject(object))
            throw;
        firstError = std::current_exception();
    }
    const std::function<bool(const Json &)> accepts = [&decoder](const Json &candidate) {
        return salvage::decodes(decoder, candidate);
    };
    QStringList dropped;
    const Json rebuilt = salvage::salvageObject(object, accepts, dropped);
    salvage::logDiscarded(label, dropped, firstError);
    salvage::ProbeScope scope;
    return decoder(rebuilt);
}

template <typename Decode, typename Fallback>
auto decodeOrRestoreDefault(const QString &label, Decode &&decode, Fallback &&fallback) -> decltype(decode()) {
    std::exception_ptr error;
    try {
        return decode();
    } catch (...) {
        error = std::current_exception();
    }
    salvage::logRestored(label, error);
    return fallback();
}

} // namespace veltrin
