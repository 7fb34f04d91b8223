#pragma once

// Decompression of downloaded bodies. The client undoes a labelled
// content-encoding while the body streams in; a body that is itself a gzip
// or zlib file without a label is recognised by its first two bytes and
// inflated off the event loop. Every output is capped: a compressed bomb
// stops at the cap.

#include "veltrin/http/http_types.h"

#include <QByteArray>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace veltrin::http {

enum class UnlabeledCodec { none, gzip, zlib };

// gzip for 1F 8B, zlib for 78 xx with (0x7800 + xx) % 31 == 0; fewer than
// two bytes are never compressed.
UnlabeledCodec unlabeledCodecOf(const QByteArray &bytes);

// The output passed the inflater's limit.
class OutputTooLarge : public std::runtime_error {
public:
    OutputTooLarge() : std::runtime_error("decompressed output passes the limit") {}
};

// The data is not a stream of the format.
class CompressedFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A streaming gzip or zlib decoder whose output is capped: feeding a chunk
// whose output would take the total past `limit` throws OutputTooLarge
// (exactly the limit is allowed). Bad data throws CompressedFormatError.
class CappedInflater {
public:
    enum class Format { gzip, zlib, automatic };
    CappedInflater(Format format, qint64 limit);
    ~CappedInflater();
    CappedInflater(const CappedInflater &) = delete;
    CappedInflater &operator=(const CappedInflater &) = delete;

    // The output of this chunk.
    QByteArray feed(const QByteArray &chunk);
    // Fails when the stream ended early.
    void finish();
    qint64 total() const { return total_; }

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    qint64 limit_;
    qint64 total_ = 0;
    bool ended_ = false;
};

// The input unchanged when it is not recognised or does not inflate; the
// inflated bytes; nothing when the output would pass the limit.
std::optional<QByteArray> decompressUnlabeled(const QByteArray &bytes, qint64 limit = kDownloadLimit);

// decompressUnlabeled in a background worker; an output over the cap fails
// with the localised downloadTooLarge text (MessageException).
QCoro::Task<QByteArray> decompressDownload(QByteArray bytes);

// The localised "The file is too large to download" (English before any
// locale is loaded).
QString downloadTooLargeText();

} // namespace veltrin::http
