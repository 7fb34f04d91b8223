/*
 * Checks Ed25519 signatures with OpenSSL and keeps a set of digests for later lookup.
 * verifyUpdateManifestSignature decodes the Base64 signature once, then tries the keys in order
 * through ed25519Verify until one matches. ManifestTrust guards its set with a mutex, and
 * manifestTrust() hands out the instance the process shares.
 */
#include "veltrin/update/manifest_signature.h"

#include "veltrin/update/update_keys.h"

#include <QRegularExpression>
#include <memory>
#include <openssl/evp.h>

namespace veltrin {

QStringList builtInUpdateKeys() {
    static const QStringList keys = QString::fromLatin1(kBuiltInUpdateKeys)
                                        .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    return keys;
}

bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature) {
    // OpenSSL is told below to read 32 key bytes, so a shorter array must not get that far.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // separate digest here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because failures can also be negative, which would count as true in a plain
    // test.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}

namespace {

// Strict Base64: the standard alphabet with padding, nothing else.
std::optional<QByteArray> strictBase64(const QString &text) {
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Qt also decodes unpadded text, so the length is checked: a 32-byte key takes 44 characters,
    // and the 43 without "=" are refused.
    if (!decoded || text.size() % 4 != 0)
        return std::nullopt;
    for (QChar c : text)
        if (c.unicode() >= 128)
            return std::nullopt;
    return decoded.decoded;
}

} // namespace

QCoro::Task<bool> verifyUpdateManifestSignature(QByteArray message, QString signature, QStringList keys) {
    const std::optional<QByteArray> raw = strictBase64(signature);
    if (!raw || raw->size() != 64)
        co_return false;
    for (const QString &text : keys) {
        const std::optional<QByteArray> key = strictBase64(text);
        if (!key || key->size() != 32)
            continue;
        if (ed25519Verify(*key, message, *raw))
            co_return true;
    }
    co_return false;
}

// Adds to what earlier calls stored. Digests are lower-cased here and on lookup, so the caller's
// letter case does not matter.
void ManifestTrust::remember(const QStringList &sha256s) {
    std::lock_guard lock(mutex_);
    for (const QString &digest : sha256s)
        digests_.insert(digest.toLower());
}

bool ManifestTrust::vouchesFor(const QString &sha256) const {
    std::lock_guard lock(mutex_);
    return digests_.contains(sha256.toLower());
}

void ManifestTrust::clear() {
    std::lock_guard lock(mutex_);
    digests_.clear();
}

ManifestTrust &manifestTrust() {
    static ManifestTrust trust;
    return trust;
}

} // namespace veltrin
