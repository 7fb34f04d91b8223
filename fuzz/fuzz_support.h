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
#include <string>
#include <string_view>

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

// Logging off (no echo, no log files) and a fresh home directory that lives
// as long as the process.
inline void quietProcess() {
    commonPrint().setEchoEnabled(false);
    commonPrint().setAttachedSink([](const Log &) {});
    static QTemporaryDir root;
    installAppPathBelowForTesting(root.path());
}

} // namespace veltrin::fuzz
