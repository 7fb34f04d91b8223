/*
 * Inflates gzip and zlib data with a cap on the output size. CappedInflater keeps one zlib stream
 * across calls: feed() is called for each chunk in order, then finish() tells a complete stream
 * from a cut one. The whole-buffer function picks the format from the first two bytes and runs
 * both steps at once, turning their exceptions into a plain result. The coroutine runs that
 * function in a worker and raises a localised error when the cap is passed.
 */
#include "veltrin/http/decompress.h"

#include "veltrin/common/message_exception.h"
#include "veltrin/common/worker.h"
#include "veltrin/l10n/app_localizations.h"

#include <zlib.h>

namespace veltrin::http {

UnlabeledCodec unlabeledCodecOf(const QByteArray &bytes) {
    if (bytes.size() < 2)
        return UnlabeledCodec::none;
    const auto first = quint8(bytes[0]);
    const auto second = quint8(bytes[1]);
    if (first == 0x1F && second == 0x8B)
        return UnlabeledCodec::gzip;
    // The two bytes read as a big-endian number must divide by 31: 78 9C is 30876 = 31 * 996, so
    // it counts as zlib, while 78 9D does not.
    if (first == 0x78 && (0x7800 + second) % 31 == 0)
        return UnlabeledCodec::zlib;
    return UnlabeledCodec::none;
}

struct CappedInflater::Stream {
    z_stream z{};
};

CappedInflater::CappedInflater(Format format, qint64 limit) : stream_(std::make_unique<Stream>()), limit_(limit) {
    // In zlib's window bits, 15 is the largest window with a zlib header, adding 16 accepts gzip
    // only, and adding 32 detects either header.
    const int bits = format == Format::gzip ? 15 + 16 : format == Format::zlib ? 15 : 15 + 32;
    if (inflateInit2(&stream_->z, bits) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
}

CappedInflater::~CappedInflater() { inflateEnd(&stream_->z); }

QByteArray CappedInflater::feed(const QByteArray &chunk) {
    QByteArray out;
    if (chunk.isEmpty())
        return out;
    if (ended_) // bytes after the end of the stream are ignored, as gzip tools do
        return out;
    z_stream &z = stream_->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
    z.avail_in = uInt(chunk.size());
    char buffer[65536];
    while (z.avail_in > 0 && !ended_) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR means that this call could make no progress; it is not fatal, and a later
        // chunk can continue the stream.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw CompressedFormatError(z.msg ? z.msg : "inflate failed");
        const qint64 produced = qint64(sizeof buffer - z.avail_out);
        // Tested before the append, so total_ stays within limit_ and the output of a chunk that
        // passes it is discarded whole.
        if (total_ + produced > limit_)
            throw OutputTooLarge();
        total_ += produced;
        out.append(buffer, produced);
        if (rc == Z_STREAM_END)
            ended_ = true;
        else if (rc == Z_BUF_ERROR && produced == 0)
            break;
    }
    return out;
}

void CappedInflater::finish() {
    if (!ended_)
        throw CompressedFormatError("compressed stream ends early");
}

std::optional<QByteArray> decompressUnlabeled(const QByteArray &bytes, qint64 limit) {
    const UnlabeledCodec codec = unlabeledCodecOf(bytes);
    if (codec == UnlabeledCodec::none)
        return bytes;
    try {
        CappedInflater inflater(
            codec == UnlabeledCodec::gzip ? CappedInflater::Format::gzip : CappedInflater::Format::zlib, limit);
        QByteArray out = inflater.feed(bytes);
        inflater.finish();
        return out;
    } catch (const OutputTooLarge &) {
        return std::nullopt;
    } catch (const CompressedFormatError &) {
        // Two matching bytes can be chance in an ordinary file, so data that does not inflate to
        // its end is handed back as it came.
        return bytes;
    }
}

QString downloadTooLargeText() {
    try {
        return currentAppLocalizations().downloadTooLarge();
    } catch (const std::logic_error &) {
        return QStringLiteral("The file is too large to download");
    }
}

QCoro::Task<QByteArray> decompressDownload(QByteArray bytes) {
    if (unlabeledCodecOf(bytes) == UnlabeledCodec::none) {
        QByteArray same = bytes; // never co_return a by-value parameter directly (GCC 12)
        co_return same;
    }
    QCoro::Task<std::optional<QByteArray>> work = runInWorker([bytes] { return decompressUnlabeled(bytes); });
    std::optional<QByteArray> out = co_await work;
    if (!out)
        throw MessageException(downloadTooLargeText());
    co_return *out;
}

} // namespace veltrin::http
