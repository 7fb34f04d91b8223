#pragma once

// The file behind a provider the core reports (a proxy or rule provider of
// the running configuration): where it may be read and written, what kind
// of file it is, and its text. The path comes from a configuration file,
// so it is trusted only inside the core's home directory: resolved with
// every link followed, it must still lie there, else the file is treated
// as binary and never edited.

#include <QByteArray>
#include <QString>
#include <optional>

namespace veltrin {

enum class ProviderFileKind { ruleSet, text, binary };

// The provider's file resolved (a relative path from `home`, links
// followed), or nothing when it is empty or lies outside `home`. The file
// itself need not exist.
std::optional<QString> providerFileInHome(const QString &path, const QString &home);

// What the file is, judged from at most its first 512 bytes: a compiled
// rule set (the Zstandard frame magic), binary (a zero byte, no path, a
// path outside `home`, any error), else text; a missing file is text, so
// it can be made by an edit.
ProviderFileKind probeProviderFile(const std::optional<QString> &path, const QString &home);

// The bytes as strict UTF-8 text, or nothing when any is malformed.
std::optional<QString> decodeProviderFile(const QByteArray &bytes);

} // namespace veltrin
