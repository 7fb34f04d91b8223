#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <mutex>
#include <optional>

namespace veltrin {

// Time-ordered 64-bit ids for rows the application creates: milliseconds
// since 2024-01-01T00:00:00Z in bits 63..22, worker id 1 in bits 21..12 and a
// per-millisecond sequence in bits 11..0, so sorting by id sorts by age.
//
// There is one generator for the whole process, shared by the event loop and
// every worker thread under a lock: separate generators per thread could mint
// the same id in the same millisecond.
class Snowflake {
public:
    static constexpr qint64 kEpochMs = 1704067200000LL;
    static constexpr qint64 kWorkerId = 1;

    using MicrosClock = std::function<qint64()>;

    explicit Snowflake(MicrosClock clock = {});

    // The next id. Throws std::invalid_argument when the clock went backwards.
    qint64 id();

    // The given id, or a fresh one when none is given (decoding stored rows).
    static qint64 buildId(std::optional<qint64> id = std::nullopt);

private:
    qint64 nowMs() const;

    MicrosClock clock_;
    std::mutex mutex_;
    qint64 lastTimestamp_ = -1;
    qint64 sequence_ = 0;
};

Snowflake &snowflake();

// A random version-4 UUID, lowercase 8-4-4-4-12 (not cryptographic).
QString uuidV4();

// The microsecond clock in decimal followed by 8 random letters a..z.
QString uniqueId();

} // namespace veltrin
