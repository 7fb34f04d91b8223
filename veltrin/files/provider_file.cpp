/*
 * Resolves a provider path against a home directory and sorts the file into a kind by its first
 * bytes. The probe resolves the path first and opens nothing that lies outside the home. Decoding
 * is separate and works on bytes the caller already holds.
 */
#include "veltrin/files/provider_file.h"

#include "veltrin/common/file_ext.h"
#include "veltrin/common/text_ext.h"

#include <QFile>
#include <filesystem>

namespace veltrin {

namespace fs = std::filesystem;

namespace {

constexpr qint64 kProbeBytes = 512;

} // namespace

std::optional<QString> providerFileInHome(const QString &path, const QString &home) {
    if (path.isEmpty() || home.isEmpty())
        return std::nullopt;
    std::error_code error;
    // canonical() fails when the home does not exist. Its link-free form is needed because the
    // file's path is resolved too, and a home reached through a link would otherwise not match.
    const fs::path root = fs::canonical(fs::path(home.toStdString()), error);
    if (error)
        return std::nullopt;
    fs::path given(path.toStdString());
    if (given.is_relative())
        given = root / given;
    // Every link on the way is followed, the file's own too; what does not
    // exist yet is taken as written.
    const fs::path resolved = fs::weakly_canonical(given, error);
    if (error || !pathIsInside(root, resolved))
        return std::nullopt;
    return QString::fromStdString(resolved.string());
}

ProviderFileKind probeProviderFile(const std::optional<QString> &path, const QString &home) {
    const std::optional<QString> file = path ? providerFileInHome(*path, home) : std::nullopt;
    if (!file)
        return ProviderFileKind::binary;
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(file->toStdString()), error);
    // Tested before `error`, which may also be set for a missing file.
    if (status.type() == fs::file_type::not_found)
        return ProviderFileKind::text;
    if (error || status.type() != fs::file_type::regular)
        return ProviderFileKind::binary;
    QFile in(*file);
    if (!in.open(QIODevice::ReadOnly))
        return ProviderFileKind::binary;
    const QByteArray head = in.read(kProbeBytes);
    // Comes before the zero-byte test, since compressed data commonly holds zero bytes too.
    if (head.startsWith(QByteArrayLiteral("\x28\xB5\x2F\xFD")))
        return ProviderFileKind::ruleSet;
    return head.contains('\0') ? ProviderFileKind::binary : ProviderFileKind::text;
}

std::optional<QString> decodeProviderFile(const QByteArray &bytes) { return strictUtf8(bytes); }

} // namespace veltrin
