#pragma once

// Shared pieces of the fuzz targets: a failed property aborts with a line
// that says which one, input is cut into parts by a leading byte, and a
// quiet, private home keeps the code under test from logging to the
// terminal or to the user's files.
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>
#include <type_traits>

namespace veltrin::fuzz {

[[noreturn]] inline void fail(const char *property, const std::string &detail = {}) {
    std::fprintf(stderr, "fuzz property failed: %s\n%s\n", property, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const char *property, const std::string &detail = {}) {
    if (!holds)
        fail(property, detail);
}

inline std::string text(const QString &value) { return value.toStdString(); }

// Reads the input front to back: single bytes for choices, the rest as text.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() {
        if (pos_ >= size_)
            return 0;
        return data_[pos_++];
    }
    std::string_view rest() const { return {reinterpret_cast<const char *>(data_ + pos_), size_ - pos_}; }
    QByteArray restBytes() const { return QByteArray(rest().data(), qsizetype(rest().size())); }
    QString restText() const { return QString::fromUtf8(rest().data(), qsizetype(rest().size())); }
    std::size_t remaining() const { return size_ - pos_; }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Runs a task to its end in a nested event loop and gives its result (or
// throws its failure). Unlike QCoro::waitFor, for results without a default
// constructor too, and for a task that failed before it ever waited (which
// QCoro::waitFor would wait for forever).
struct Finished {};
template <typename T> T wait(QCoro::Task<T> &task) {
    using Value = std::conditional_t<std::is_void_v<T>, Finished, T>;
    std::optional<Value> result;
    std::exception_ptr failure;
    auto finish = [](QCoro::Task<T> &running, std::optional<Value> &out,
                     std::exception_ptr &failed) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await running;
                out.emplace();
            } else {
                out.emplace(co_await running);
            }
        } catch (...) {
            failed = std::current_exception();
        }
    };
    QCoro::Task<void> finishing = finish(task, result, failure);
    if (!finishing.isReady())
        QCoro::waitFor(finishing);
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Logging off (no echo, no log files) and a fresh home directory that lives
// as long as the process.
inline void quietProcess() {
    commonPrint().setEchoEnabled(false);
    commonPrint().setAttachedSink([](const Log &) {});
    static QTemporaryDir root;
    installAppPathBelowForTesting(root.path());
}

} // namespace veltrin::fuzz
