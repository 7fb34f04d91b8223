/*
 * Hooks a sink into the shared logger for the object's lifetime and keeps a copy of each record it
 * receives. The sink appends under a mutex, and the readers work on the copy that records()
 * returns, so their filtering runs without the lock and a record logged meanwhile does not disturb
 * them.
 */
#pragma once

#include "veltrin/common/logger.h"

#include <QList>
#include <QStringList>
#include <mutex>
#include <optional>

namespace veltrin::test {

// Collects the log records written while it lives (instead of the files).
class LogCapture {
public:
    LogCapture() {
        commonPrint().setAttachedSink([this](const Log &log) {
            std::lock_guard lock(mutex_);
            records_.append(log);
        });
    }
    // The sink holds this object's address, so it is taken out before the members go; copying is
    // deleted for the same reason.
    ~LogCapture() { commonPrint().setAttachedSink({}); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Log> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }
    // The payloads ("[APP] ..." for the application's own lines).
    QStringList lines() const {
        QStringList out;
        for (const Log &l : records())
            out.append(l.payload);
        return out;
    }
    // The application's lines whose text starts with `start`.
    QStringList matching(const QString &start) const {
        QStringList out;
        for (const QString &line : lines())
            if (line.startsWith(QStringLiteral("[APP] ") + start))
                out.append(line);
        return out;
    }
    bool contains(const QString &text, std::optional<LogLevel> level = std::nullopt) const {
        for (const Log &l : records())
            if (l.payload.contains(text) && (!level || l.logLevel == *level))
                return true;
        return false;
    }
    // Counts records, not occurrences: a payload holding the text twice adds one.
    int count(const QString &text) const {
        int n = 0;
        for (const Log &l : records())
            n += l.payload.contains(text) ? 1 : 0;
        return n;
    }

private:
    // Not recursive: a method that calls records() must not hold it already.
    mutable std::mutex mutex_;
    QList<Log> records_;
};

} // namespace veltrin::test
