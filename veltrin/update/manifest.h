#pragma once

// The signed update manifest: a JSON document named by a subscription
// header ("orbelith-update") that lists a version and its files with their
// SHA-256, signed with Ed25519 over a fixed line layout.
//
// The signed message is UTF-8 text, each line ended by "\n":
//   kUpdateManifestDomain
//   <version, with its "v">
//   <asset name> <sha256 in lower case>     (one line per asset, names in
//                                            ascending code-unit order)
//
// fetchManifestUpdate fetches (https only, at most five redirects, 256 KiB,
// 20 s for everything), validates, checks the signature and answers the
// release record, or null when the manifest's version is not newer than the
// running one. Every refusal is an UpdateManifestException; failures of the
// HTTP client other than the deadline pass through unchanged.

#include "veltrin/common/json.h"
#include "veltrin/update/manifest_signature.h"

#include <QUrl>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace veltrin {

namespace http {
class HttpClient;
}

// A malformed piece of the signed message, with the value at fault.
class UpdateManifestFormatError : public std::invalid_argument {
public:
    UpdateManifestFormatError(const QString &message, std::optional<QString> value)
        : std::invalid_argument(message.toStdString()), message_(message), value_(std::move(value)) {}
    const QString &message() const { return message_; }
    const std::optional<QString> &value() const { return value_; }

private:
    QString message_;
    std::optional<QString> value_;
};

// The bytes the signature covers; throws UpdateManifestFormatError.
QByteArray updateManifestMessage(const QString &version, const QList<std::pair<QString, QString>> &assets);

// Where a verified manifest's checks are recorded and which keys verify it.
struct ManifestVerification {
    QStringList keys = builtInUpdateKeys();
    ManifestTrust *trust = &manifestTrust();
};

// The verified manifest record: "version", "minVersion" (when valid, without
// "v") and "assets" (name, url, sha256 as written). The checksums of a
// verified manifest are remembered in `verification.trust`.
QCoro::Task<Json> verifyUpdateManifest(Json document, bool prerelease, ManifestVerification verification = {});

struct ManifestFetchLimits {
    std::chrono::milliseconds deadline{20000};
    qint64 maxBytes = 262144;
    int maxRedirects = 5;
};

// The release record (the verified record plus "tag_name", "_isManifest"
// true and "_required"), or null when the version is not newer than
// `runningVersion` (given without "v").
QCoro::Task<Json> fetchManifestUpdate(http::HttpClient &client, QUrl url, QString runningVersion, bool prerelease,
                                      ManifestVerification verification = {}, ManifestFetchLimits limits = {});

} // namespace veltrin
