/*
 * Lays out a zip archive in memory whose headers may disagree with the data they describe.
 * craftZip walks the entries once, writing each local header and its data while gathering central
 * directory records in a second buffer, which goes after the last entry and before the end record.
 * An entry's raw bytes win over its content, so the output of rawDeflateZeros can stand in for a
 * large run of zeros that is never held whole.
 */
#pragma once

// Builds zip archives byte by byte, so a test can state exactly what a
// hostile archive declares: names, sizes, CRC-32, methods, flags and the
// attributes of the system that made it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <zlib.h>

namespace veltrin::test {

struct CraftedEntry {
    QByteArray name;
    QByteArray content; // what the entry unpacks to
    int method = 8;     // 0 stored, 8 deflate, anything else as declared
    // Overrides of what the headers declare.
    std::optional<quint32> declaredCrc;
    std::optional<quint32> declaredSize;
    // Raw data to store instead of the compressed content.
    std::optional<QByteArray> raw;
    quint16 madeBy = (3 << 8) | 20; // Unix
    // The high 16 bits hold the Unix mode: 0100644, a regular file with permissions 0644, is
    // 0x81a4, which gives 0x81a40000.
    quint32 externalAttributes = 0100644u << 16;
    quint16 flags = 0;

    // Fills the struct by position, so name and content must stay its first two members.
    static CraftedEntry file(const QByteArray &name, const QByteArray &content) { return {name, content}; }
};

inline QByteArray rawDeflate(const QByteArray &data) {
    z_stream s{};
    // Negative window bits leave out the zlib header and trailer, since zip stores a bare deflate
    // stream.
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))) + 16, Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.truncate(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

// Raw deflate of `count` zero bytes, compressed piece by piece.
inline QByteArray rawDeflateZeros(qint64 count) {
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    // Zero is let in so that an empty run still gets its Z_FINISH and ends as a valid stream. A
    // run of 2.5 MiB takes passes of 1, 1 and 0.5 MiB, with last true on the third.
    while (count >= 0) {
        const qint64 n = std::min<qint64>(count, zeros.size());
        count -= n;
        const bool last = count == 0;
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        s.avail_in = uInt(n);
        // A full buffer may leave output pending in zlib, so the call repeats until some room is
        // left over.
        do {
            s.next_out = reinterpret_cast<Bytef *>(buffer.data());
            s.avail_out = uInt(buffer.size());
            deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.constData(), buffer.size() - qsizetype(s.avail_out));
        } while (s.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&s);
    return out;
}

inline QByteArray craftZip(const QList<CraftedEntry> &entries) {
    auto u16 = [](QByteArray &b, quint32 v) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    };
    auto u32 = [&](QByteArray &b, quint32 v) {
        u16(b, v & 0xffff);
        u16(b, v >> 16);
    };
    QByteArray zip;
    QByteArray central;
    for (const CraftedEntry &e : entries) {
        const QByteArray data = e.raw ? *e.raw : (e.method == 8 ? rawDeflate(e.content) : e.content);
        // Checksum and size follow content even when raw is set: raw data with empty content
        // declares 0 for both unless overridden.
        const quint32 crc =
            e.declaredCrc
                ? *e.declaredCrc
                : quint32(crc32(0, reinterpret_cast<const Bytef *>(e.content.constData()), uInt(e.content.size())));
        const quint32 size = e.declaredSize ? *e.declaredSize : quint32(e.content.size());
        const quint32 offset = quint32(zip.size());
        u32(zip, 0x04034b50);
        u16(zip, 20);
        u16(zip, e.flags);
        u16(zip, quint32(e.method));
        u16(zip, 0);
        u16(zip, 0x21);
        u32(zip, crc);
        u32(zip, quint32(data.size()));
        u32(zip, size);
        u16(zip, quint32(e.name.size()));
        u16(zip, 0);
        zip.append(e.name);
        zip.append(data);

        u32(central, 0x02014b50);
        u16(central, e.madeBy);
        u16(central, 20);
        u16(central, e.flags);
        u16(central, quint32(e.method));
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, quint32(data.size()));
        u32(central, size);
        u16(central, quint32(e.name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, e.externalAttributes);
        u32(central, offset);
        central.append(e.name);
    }
    // Read before the directory is appended, because the end record must point at its first byte.
    const quint32 centralOffset = quint32(zip.size());
    zip.append(central);
    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, quint32(entries.size()));
    u16(zip, quint32(entries.size()));
    u32(zip, quint32(central.size()));
    u32(zip, centralOffset);
    u16(zip, 0);
    return zip;
}

} // namespace veltrin::test
