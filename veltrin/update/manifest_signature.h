#pragma once

// The Ed25519 check of update manifests and the record of what verified
// manifests vouch for.
//
// The accepted public keys are a value of the build (the CMake cache
// variable ORBELITH_UPDATE_PUBLIC_KEYS); tests hand their own list to the
// functions that take one.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The first line of every signed manifest message: names the product and
// version 1 of the manifest format. The release tooling signs with the same.
inline constexpr char kUpdateManifestDomain[] = "orbelith-update-manifest-v1";
static_assert(sizeof(kUpdateManifestDomain) - 1 == 27);

// The keys of this build (Base64 of 32 bytes each), in order.
QStringList builtInUpdateKeys();

// Ed25519 (RFC 8032) over the message with one raw 32-byte public key and a
// 64-byte signature; false on any error.
bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// True when one of the keys verifies the Base64 signature over the message.
// A signature that is not Base64 or not 64 bytes long tries no key; a key
// that does not decode to 32 bytes is skipped. Never fails.
QCoro::Task<bool> verifyUpdateManifestSignature(QByteArray message, QString signature,
                                                QStringList keys = builtInUpdateKeys());

// The SHA-256 digests (lower case) named by manifests whose signature
// verified in this run. On Linux a downloaded installer has the publisher's
// identity exactly when its digest is among them. Thread-safe.
class ManifestTrust {
public:
    void remember(const QStringList &sha256s);
    bool vouchesFor(const QString &sha256) const;
    void clear();

private:
    mutable std::mutex mutex_;
    QSet<QString> digests_;
};

// The process-wide record, filled by verifyUpdateManifest.
ManifestTrust &manifestTrust();

} // namespace veltrin
