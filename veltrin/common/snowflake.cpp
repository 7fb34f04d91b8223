#include "veltrin/common/snowflake.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <chrono>
#include <stdexcept>
#include <string>

namespace veltrin {

namespace {
qint64 systemMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

Snowflake::Snowflake(MicrosClock clock) : clock_(clock ? std::move(clock) : MicrosClock(systemMicros)) {}

qint64 Snowflake::nowMs() const { return clock_() / 1000; }

qint64 Snowflake::id() {
    std::lock_guard lock(mutex_);
    qint64 now = nowMs();
    if (now < lastTimestamp_) {
        throw std::invalid_argument("Clock moved backwards. Refusing to generate id for " +
                                    std::to_string(lastTimestamp_ - now) + " milliseconds");
    }
    if (now == lastTimestamp_) {
        sequence_ = (sequence_ + 1) & 4095;
        if (sequence_ == 0) {
            while (now <= lastTimestamp_)
                now = nowMs();
        }
    } else {
        sequence_ = 0;
    }
    lastTimestamp_ = now;
    return ((now - kEpochMs) << 22) | (kWorkerId << 12) | sequence_;
}

qint64 Snowflake::buildId(std::optional<qint64> id) { return id ? *id : snowflake().id(); }

Snowflake &snowflake() {
    static Snowflake instance;
    return instance;
}

QString uuidV4() {
    quint8 bytes[16];
    auto *rng = QRandomGenerator::global();
    for (auto &b : bytes)
        b = quint8(rng->bounded(256));
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    static const char *hex = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += u'-';
        out += QLatin1Char(hex[bytes[i] >> 4]);
        out += QLatin1Char(hex[bytes[i] & 0xF]);
    }
    return out;
}

QString uniqueId() {
    QString out = QString::number(systemMicros());
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < 8; ++i)
        out += QChar(u'a' + rng->bounded(26));
    return out;
}

} // namespace veltrin
