/*
 * Turns log calls into records and brings them to daily files. CommonPrint::log() hands a record
 * to the attached sink or, without one, to FileLogger::write(), which queues a line under the
 * mutex and schedules a flush. flushNow() takes the whole queue as one batch, and resolveTarget()
 * picks its file, pruning old files when the day changes. The current day, file and size carry
 * over from flush to flush outside the mutex, so flushes must not overlap. Lines wait in the queue
 * until enable(). Apart from this, LogPayload::parse() splits a line's text into tag and route.
 */
#include "veltrin/common/logger.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/time_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <limits>

namespace veltrin {

namespace {
// A day's files at most (so at most 50 MiB a day).
constexpr int kMaxLogFilesPerDay = 5;
} // namespace

QString logDateTimeNow() {
    // The text changes once a second; lines arriving within one second share
    // it instead of converting the time to local time again.
    struct Cached {
        // No current time equals this minimum, so a thread's first call builds the text.
        qint64 second = std::numeric_limits<qint64>::min();
        QString text;
    };
    // Each thread has its own cache, so no lock is needed here.
    thread_local Cached cached;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // Rounds down before 1970 too: for -1 ms, (-1 - 999) / 1000 gives second -1, where plain
    // division would give 0.
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cached.second) {
        cached.text = showFull(QDateTime::fromMSecsSinceEpoch(second * 1000));
        cached.second = second;
    }
    return cached.text;
}

VELTRIN_ENUM_TABLE(LogLevel)

Log Log::app(const QString &text) { return Log{LogLevel::info, text, logDateTimeNow()}; }

// Covers the same three fields that operator== compares, so equal records have equal hashes.
size_t Log::hashCode() const { return qHashMulti(0x4c6f67, int(logLevel), payload, dateTime); }

QString Log::toString() const {
    return QStringLiteral("Log(logLevel: ") + veltrin::toString(logLevel) + QStringLiteral(", payload: ") + payload +
           QStringLiteral(", dateTime: ") + dateTime + u')';
}

QString logLevelUpperName(LogLevel level) {
    // Made once: every log line asks.
    static const QStringList upper = [] {
        QStringList names;
        for (const QString &name : enumTable<LogLevel>().names)
            names.append(name.toUpper());
        return names;
    }();
    // The level's number is the index, so the table must list its names in enumerator order,
    // starting at zero.
    return upper.at(int(level));
}

QString compactError(const std::exception &error) {
    // CompactErrorText does not derive from std::exception, so this cast finds it only when the
    // thrown object inherits from both. It is tried first: a failure that offers several texts is
    // logged with its short one.
    if (const auto *compact = dynamic_cast<const CompactErrorText *>(&error))
        return compact->compactText();
    if (const auto *message = dynamic_cast<const MessageException *>(&error))
        return message->message();
    return QString::fromUtf8(error.what());
}

QString compactError(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("unknown error");
    try {
        // An exception_ptr can't be inspected directly; rethrowing it gives the typed object that
        // the other overload needs. A thrown value that is no std::exception ends in the last
        // handler.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return compactError(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// ---------------------------------------------------------------- CommonPrint

void CommonPrint::log(const QString &text, LogLevel level) {
    const QString payload = QStringLiteral("[APP] ") + text;
    // The sink is copied under the lock and called after it is released. A sink that logs again or
    // replaces itself would otherwise lock this non-recursive mutex twice.
    Sink sink;
    bool echo;
    {
        std::lock_guard lock(mutex_);
        sink = sink_;
        echo = echo_;
    }
    if (echo) {
        // Text and newline go out in one call, so another thread's line does not land between
        // them.
        const QByteArray line = payload.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    Log record = Log::app(payload);
    record.logLevel = level;
    if (sink)
        sink(record);
    else
        fileLogger().write(record);
}

void CommonPrint::setAttachedSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void CommonPrint::setEchoEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    echo_ = enabled;
}

CommonPrint &commonPrint() {
    static CommonPrint instance;
    return instance;
}

// ----------------------------------------------------------------- FileLogger

FileLogger::FileLogger() : clock_([] { return QDateTime::currentDateTime(); }) {}

QString FileLogger::formatLine(const Log &log) {
    return u'[' + log.dateTime + QStringLiteral("] [") + logLevelUpperName(log.logLevel) + QStringLiteral("] ") +
           log.payload;
}

QString FileLogger::fileNameFor(const QString &day, int counter) {
    if (counter == 0)
        return QStringLiteral("Orbelith_") + day + QStringLiteral(".log");
    return QStringLiteral("Orbelith_") + day + u'_' + QString::number(counter) + QStringLiteral(".log");
}

void FileLogger::write(const Log &log) {
    const QString line = formatLine(log);
    {
        std::lock_guard lock(mutex_);
        // Past kMaxPending the oldest lines go first: at 2001 lines, one is removed from the
        // front. This bounds the memory used while the logger is not enabled or the event loop is
        // busy.
        pending_.append(line);
        if (pending_.size() > kMaxPending)
            pending_.remove(0, pending_.size() - kMaxPending);
    }
    scheduleFlush();
}

void FileLogger::enable() {
    {
        std::lock_guard lock(mutex_);
        enabled_ = true;
    }
    // Writes out what was queued before enabling. The lock above has to be released by now, since
    // scheduleFlush() takes it again.
    scheduleFlush();
}

bool FileLogger::isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void FileLogger::scheduleFlush() {
    {
        std::lock_guard lock(mutex_);
        // At most one flush is pending. flushNow() clears the flag and takes the lines under one
        // lock, so a line is either in that batch or schedules the next flush.
        if (!enabled_ || flushScheduled_)
            return;
        flushScheduled_ = true;
    }
    // Without an application object no event loop would deliver the queued call, so the flush runs
    // at once on the calling thread.
    if (QCoreApplication::instance() == nullptr) {
        flushNow();
        return;
    }
    if (thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
    // The queued call runs on a later turn of the event loop; lines that arrive before then join
    // the same batch. It finds flushNow() by name, which is why that method is Q_INVOKABLE.
    QMetaObject::invokeMethod(this, "flushNow", Qt::QueuedConnection);
}

void FileLogger::dispose() {
    // Flushes directly, not through the queue, so it must run on the thread of the queued flushes.
    // With the day cleared afterwards, the next flush with lines prunes again and looks for its
    // file anew.
    flushNow();
    currentDay_.reset();
    currentFile_.clear();
    currentSize_ = 0;
}

QString FileLogger::directoryPath() {
    const QString dir = appPath().homeDirPath() + QStringLiteral("/logs");
    ensurePrivateDir(dir);
    return dir;
}

void FileLogger::flushNow() {
    QStringList lines;
    {
        std::lock_guard lock(mutex_);
        // Cleared even when the logger is disabled; left set, it would keep enable() from
        // scheduling a flush.
        flushScheduled_ = false;
        if (!enabled_)
            return; // lines wait for enable(); a stale queued flush writes nothing
        // The swap empties the queue at once, so threads that log don't wait for the file work
        // below.
        lines.swap(pending_);
    }
    if (lines.isEmpty())
        return;
    // join() puts newlines only between lines; the last one is added here so that the next batch
    // starts on its own line. The size is taken after encoding, since the cap counts bytes.
    const QByteArray batch = lines.join(u'\n').toUtf8() + '\n';
    try {
        const QString target = resolveTarget(batch.size());
        if (target.isEmpty())
            return; // the day's files are full: the batch is dropped
        QFile file(target);
        // Has to be asked before open(), which creates the file.
        const bool existed = file.exists();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        if (!existed)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(batch);
        file.flush();
        // Keeps the size current, so resolveTarget() needn't ask the file system while the same
        // file is in use.
        currentSize_ += batch.size();
    } catch (...) {
        // A failed flush loses its batch; later flushes run normally.
    }
}

QString FileLogger::resolveTarget(qint64 batchBytes) {
    const QDate today = clock_().date();
    const QString day = show(today);
    // A day whose files are full keeps its day without a file.
    if (currentDay_ == day && currentFile_.isEmpty())
        return {};
    if (!currentFile_.isEmpty() && currentDay_ == day && currentSize_ + batchBytes <= kSizeCap)
        return currentFile_;
    const QString dir = directoryPath();
    // Also true on the first flush after start or dispose(), when no day is set.
    if (currentDay_ != day) {
        try {
            prune(dir, today);
        } catch (...) {
            // Old files stay until the next day's first flush; the batch is kept.
        }
    }
    // Set even if the loop finds no file: this day with an empty currentFile_ makes later flushes
    // return early, so the warning below isn't repeated for each batch.
    currentDay_ = day;
    // Starts at file 0 each time, so an earlier file with room left is used before a new one.
    for (int i = 0; i < kMaxLogFilesPerDay; ++i) {
        const QString path = dir + u'/' + fileNameFor(day, i);
        const QFileInfo info(path);
        const qint64 size = info.exists() ? info.size() : 0;
        // An empty or new file takes a batch of whatever size; one larger than the cap would
        // otherwise fit nowhere.
        if (size + batchBytes <= kSizeCap || size == 0) {
            currentFile_ = path;
            currentSize_ = size;
            return path;
        }
    }
    // The day's files are full: one warning goes into the last of them,
    // and the day's later batches are dropped (a flood, from the core or
    // from outside, stops here instead of filling the disk).
    currentFile_.clear();
    currentSize_ = 0;
    const Log notice{LogLevel::warning,
                     QStringLiteral("[APP] the log files of today are full (%1 files of %2 MiB): later lines of "
                                    "today are dropped")
                         .arg(kMaxLogFilesPerDay)
                         .arg(kSizeCap / (1024 * 1024)),
                     logDateTimeNow()};
    // Written straight to the file, past the cap: sent through write(), the notice would join a
    // later batch and be dropped with it. Counters start at 0, so the fifth file is number 4.
    QFile last(dir + u'/' + fileNameFor(day, kMaxLogFilesPerDay - 1));
    if (last.open(QIODevice::WriteOnly | QIODevice::Append)) {
        last.write(formatLine(notice).toUtf8() + '\n');
        last.flush();
    }
    return {};
}

void FileLogger::prune(const QString &dir, const QDate &day) {
    // Must follow the names fileNameFor() makes, with and without a counter. Unlike "$", \z does
    // not accept a newline after ".log".
    static const QRegularExpression pattern(QStringLiteral("^Orbelith_(\\d{4}-\\d{2}-\\d{2})(?:_\\d+)?\\.log\\z"));
    // For 20 January the cutoff is 11 January, 00:00: the file of the 11th stays, that of the 10th
    // goes.
    const QDateTime cutoff = QDateTime(day, QTime(0, 0)).addSecs(-qint64(kRetentionDays) * 24 * 3600);
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // isFile() follows links, so links need their own test.
        if (entry.isSymLink() || !entry.isFile())
            continue;
        const auto match = pattern.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            continue; // a name that only looks like a date is never touched
        if (QDateTime(date, QTime(0, 0)) < cutoff)
            QFile::remove(entry.absoluteFilePath()); // a failure leaves the file for next time
    }
}

void FileLogger::setClockForTesting(Clock clock) { clock_ = std::move(clock); }

void FileLogger::resetForTesting() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    enabled_ = false;
    flushScheduled_ = false;
    clock_ = [] { return QDateTime::currentDateTime(); };
    currentDay_.reset();
    currentFile_.clear();
    currentSize_ = 0;
}

FileLogger &fileLogger() {
    // Never deleted, so destructors of other static objects can still use it at exit.
    static FileLogger *instance = new FileLogger(); // lives to the end of the process
    return *instance;
}

// ----------------------------------------------------------------- LogPayload

// The route patterns read as the core's log tooling does (ECMAScript): a
// blank is any Unicode space (no-break and ideographic spaces, the
// byte-order mark) and the dot stops at every line break, a lone carriage
// return included. Spelled out, since the regex engine's own classes differ.
#define VELTRIN_SPACE                                                                                                  \
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"
#define VELTRIN_NOT_SPACE "[^" VELTRIN_SPACE "]"
#define VELTRIN_LINE_CHAR "[^\\n\\r\\x{2028}\\x{2029}]"
// One capture group, whichever form matches: "host:53", "[a:b]:53" or the bare word. Another group
// in here would shift the numbers used in parse().
#define VELTRIN_SOURCE "((?:\\[[^\\]]+\\]|[^" VELTRIN_SPACE "\\[\\]()]+):[0-9]+|mihomo)"

LogPayload LogPayload::parse(const QString &text) {
    static const QRegularExpression tagPattern(QStringLiteral("^\\[([^\\]]+)\\] (.+)\\z"),
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression routePattern(QStringLiteral(
        "^" VELTRIN_SOURCE "(?:\\((" VELTRIN_LINE_CHAR "*)\\))? --> (" VELTRIN_NOT_SPACE "+) "
        "(?:(?:match (" VELTRIN_LINE_CHAR "+?)|(doesn't match any rule)) )?using (" VELTRIN_LINE_CHAR "+)\\z"));
    static const QRegularExpression dialPattern(QStringLiteral("^dial (.+?) (?:\\(match (.+?)\\) )?" VELTRIN_SOURCE
                                                               "(?:\\((.*)\\))? --> (" VELTRIN_NOT_SPACE
                                                               "+) error: (.+)\\z"),
                                                QRegularExpression::DotMatchesEverythingOption);
#undef VELTRIN_SPACE
#undef VELTRIN_NOT_SPACE
#undef VELTRIN_LINE_CHAR
#undef VELTRIN_SOURCE

    const auto tag = tagPattern.match(text);
    // Text without a leading "[tag] " is kept whole as payload and not searched for a route.
    if (!tag.hasMatch())
        return LogPayload{QString(), text, std::nullopt};
    LogPayload out{tag.captured(1), tag.captured(2), std::nullopt};
    if (const auto m = routePattern.match(out.payload); m.hasMatch()) {
        // "a:1(app) --> b:443 match R using P" gives source a:1, detail app, destination b:443,
        // rule R and outbound P. Group 5 holds "doesn't match any rule"; with neither clause the
        // rule is empty.
        out.route =
            LogRoute{m.captured(1), m.captured(2), m.captured(3), m.hasCaptured(4) ? m.captured(4) : m.captured(5),
                     m.captured(6), QString()};
    } else if (const auto d = dialPattern.match(out.payload); d.hasMatch()) {
        // This pattern has another group order: "dial P (match R) a:1(app) --> b:443 error:
        // timeout" captures P, R, a:1, app, b:443, timeout.
        out.route = LogRoute{d.captured(3), d.captured(4), d.captured(5), d.captured(2), d.captured(1), d.captured(6)};
    }
    return out;
}

} // namespace veltrin
