#pragma once

#include "veltrin/common/enum_support.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

namespace veltrin {

// Severity of a log record. Declared here, at the bottom layer, because the
// logger needs it; its names come from the enumeration tables like every
// other enumeration's.
VELTRIN_ENUM(LogLevel, debug, info, warning, error, silent)

// "DEBUG", "INFO", ... as written in log files.
QString logLevelUpperName(LogLevel level);

// One log record: the level, the text and the time text it carries. This is
// also the data model's log line (its JSON mapping lives in
// veltrin/payloads/log_json.h): one definition for the logger and the views.
struct Log {
    LogLevel logLevel = LogLevel::info;
    QString payload;
    QString dateTime;

    // A line at level info with the text, stamped with logDateTimeNow().
    static Log app(const QString &text);

    bool operator==(const Log &) const = default;
    size_t hashCode() const;
    // "Log(logLevel: LogLevel.info, payload: ..., dateTime: ...)"
    QString toString() const;
};

inline size_t qHash(const Log &log, size_t seed = 0) noexcept { return log.hashCode() ^ seed; }

// The current local time as log records carry it, "dd-MM-yyyy HH:mm:ss";
// the text is made once per second, however many lines arrive.
QString logDateTimeNow();

// Failures that have a shorter text for log lines than their full text
// (the HTTP client's failures, for example) implement this.
class CompactErrorText {
public:
    virtual ~CompactErrorText() = default;
    virtual QString compactText() const = 0;
};

// The short text of a failure used in every log line about a failure.
QString compactError(const std::exception &error);
QString compactError(std::exception_ptr error);

// The one way to log. Prefixes "[APP] ", echoes to standard error and hands
// the record to the in-memory log list once the interface has attached (the
// list forwards it to the file logger), or to the file logger before that.
class CommonPrint {
public:
    using Sink = std::function<void(const Log &)>;

    void log(const QString &text, LogLevel level = LogLevel::info);

    // Installed by the state layer when the interface attaches; thread-safe
    // sinks only (workers log too). An empty sink goes back to the file.
    void setAttachedSink(Sink sink);
    void setEchoEnabled(bool enabled);

private:
    std::mutex mutex_;
    Sink sink_;
    bool echo_ = true;
};

CommonPrint &commonPrint();

// Writes log records to daily files "Orbelith_<yyyy-MM-dd>[_n].log" in "logs"
// of the home directory: a new numbered file once one would pass 10 MiB, at
// most 5 a day (then one warning, the day's later lines dropped), files dated
// more than nine days before today deleted. Writing only queues a line;
// flushes run later on the logger's thread, one at a time, batched per turn.
class FileLogger : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSizeCap = 10485760;
    static constexpr int kMaxPending = 2000;
    static constexpr int kRetentionDays = 9;

    using Clock = std::function<QDateTime()>;

    FileLogger();

    void write(const Log &log);
    void enable();
    bool isEnabled() const;
    // Finishes every queued write, then forgets the current file and day.
    // Event-loop only.
    void dispose();
    // The logs directory, created on every call.
    QString directoryPath();

    static QString formatLine(const Log &log);
    static QString fileNameFor(const QString &day, int counter);

    // Tests: a fixed clock, and a logger back at its initial state.
    void setClockForTesting(Clock clock);
    void resetForTesting();

private:
    void scheduleFlush();
    Q_INVOKABLE void flushNow();
    QString resolveTarget(qint64 batchBytes);
    void prune(const QString &dir, const QDate &day);

    mutable std::mutex mutex_;
    QStringList pending_;
    bool enabled_ = false;
    bool flushScheduled_ = false;
    Clock clock_;

    // Touched only by flushes, which never overlap.
    std::optional<QString> currentDay_;
    QString currentFile_;
    qint64 currentSize_ = 0;
};

FileLogger &fileLogger();

// A core log line split into its tag and, for routing lines, the route.
struct LogRoute {
    QString source;
    QString sourceDetail;
    QString destination;
    QString rule;
    QString outbound;
    QString error;

    bool operator==(const LogRoute &) const = default;
};

struct LogPayload {
    QString tag;
    QString payload;
    std::optional<LogRoute> route;

    static LogPayload parse(const QString &text);
    bool operator==(const LogPayload &) const = default;
};

} // namespace veltrin
