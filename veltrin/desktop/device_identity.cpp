/*
 * Collects the device headers from small system files and keeps them for the life of the
 * DeviceIdentity object. headers() calls readDeviceHeaders() on first use, which tries the
 * candidate paths in order and appends what it finds. Raw text passes through readSmallFile(),
 * which bounds and decodes it, and then through a check that fits its use: isMachineId() for the
 * id, headerValue() for the operating system and the model. A source that fails a check drops its
 * header and leaves the others alone.
 */
#include "veltrin/desktop/device_identity.h"

#include "veltrin/common/logger.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>

namespace veltrin {

namespace {

constexpr qint64 kMaxIdentityFile = 16 * 1024;
constexpr qsizetype kMaxHeaderValue = 128;

// A small system file's text; nothing when it is missing, unreadable,
// larger than the bound or not UTF-8.
std::optional<QString> readSmallFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit tells a file of exactly 16384 bytes, which is accepted, from
    // a longer one, without relying on the size the file system reports.
    const QByteArray bytes = file.read(kMaxIdentityFile + 1);
    if (bytes.size() > kMaxIdentityFile)
        return std::nullopt;
    // fromUtf8() puts the replacement character in place of invalid bytes, so finding one marks
    // the text as malformed. A file that really contains that character is refused as well.
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return text;
}

// A header value: printable characters only (a line break would end the
// header), blanks collapsed, bounded.
std::optional<QString> headerValue(const QString &text) {
    QString out;
    for (QChar c : text.simplified()) {
        if (c.isPrint())
            out += c;
    }
    // The cut can fall just after a blank, hence the second trim.
    out = out.left(kMaxHeaderValue).trimmed();
    return out.isEmpty() ? std::nullopt : std::optional<QString>(out);
}

bool isMachineId(const QString &text) {
    if (text.size() != 32)
        return false;
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

QString compactHwid(const QString &source) {
    // The digest has 64 hexadecimal digits, of which the first 16, or 8 bytes, are kept.
    const QByteArray digest = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(16)).toUpper();
}

QHash<QString, QString> parseOsRelease(const QString &text) {
    QHash<QString, QString> values;
    for (const QString &rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without an equals sign and lines with an empty key.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        QString raw = line.mid(eq + 1);
        QString value;
        if (!raw.isEmpty() && (raw.front() == u'"' || raw.front() == u'\'')) {
            const QChar quote = raw.front();
            bool closed = false;
            for (qsizetype i = 1; i < raw.size(); ++i) {
                const QChar c = raw[i];
                // A backslash escapes the next character in double quotes only; in single quotes
                // it is kept as an ordinary character. The value "a\"b" in double quotes gives
                // a"b.
                if (c == u'\\' && quote == u'"' && i + 1 < raw.size()) {
                    value += raw[++i];
                } else if (c == quote) {
                    // Whatever follows the closing quote is ignored.
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            // A value whose quote is never closed is dropped as a whole, so the key stays absent
            // unless another line sets it.
            if (!closed)
                continue;
        } else {
            value = raw;
        }
        // A repeated key overwrites the earlier value.
        values.insert(key, value);
    }
    return values;
}

DeviceHeaders readDeviceHeaders(const DeviceIdentitySources &sources) {
    DeviceHeaders headers;
    for (const QString &path : sources.machineIdPaths) {
        const std::optional<QString> text = readSmallFile(path);
        const QString id = text ? text->trimmed() : QString();
        // A missing or malformed file gives an id that fails this test, and the next path is
        // tried.
        if (isMachineId(id)) {
            // Lower case is applied before hashing, so the same id written in capitals gives the
            // same header.
            headers.append({QStringLiteral("x-hwid"), compactHwid(id.toLower())});
            break;
        }
    }
    headers.append({QStringLiteral("x-device-os"), QStringLiteral("Linux")});
    for (const QString &path : sources.osReleasePaths) {
        const std::optional<QString> text = readSmallFile(path);
        if (!text)
            continue;
        const QHash<QString, QString> release = parseOsRelease(*text);
        const QString version = release.value(QStringLiteral("VERSION_ID")).trimmed();
        if (!version.isEmpty()) {
            const QString name = release.value(QStringLiteral("NAME")).trimmed();
            // NAME Debian with VERSION_ID 12 gives "Debian 12"; without a name the version stands
            // alone.
            const std::optional<QString> value = headerValue(name.isEmpty() ? version : name + u' ' + version);
            if (value)
                headers.append({QStringLiteral("x-ver-os"), *value});
        }
        // The first readable file ends the search even when it has no VERSION_ID; later paths
        // serve only when earlier ones cannot be read.
        break;
    }
    if (const std::optional<QString> product = readSmallFile(sources.productNamePath)) {
        if (const std::optional<QString> value = headerValue(*product))
            headers.append({QStringLiteral("x-device-model"), *value});
    }
    return headers;
}

QCoro::Task<DeviceHeaders> DeviceIdentity::headers() {
    if (!result_) {
        try {
            result_ = readDeviceHeaders(sources_);
        } catch (const std::exception &error) {
            commonPrint().log(QStringLiteral("device identity unavailable: ") + compactError(error));
            // The empty list is stored like a result, so a failure is not tried again by later
            // calls.
            result_ = DeviceHeaders{};
        }
    }
    DeviceHeaders copy = *result_; // GCC 12 moves from a member named in co_return
    co_return copy;
}

DeviceIdentity &deviceIdentity() {
    static DeviceIdentity identity;
    return identity;
}

} // namespace veltrin
