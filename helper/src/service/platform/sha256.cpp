/*
 * Streams a descriptor through OpenSSL's digest interface in fixed pieces, so memory use does not
 * grow with the file, and returns the result as hexadecimal text.
 */
#include "helper/src/service/platform/sha256.h"

#include "helper/src/failure.h"

#include <cerrno>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

namespace orbelith::helper {

std::string sha256OfFile(int fd) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw HelperFailure("SHA256 is not available");
    unsigned char buffer[4096];
    while (true) {
        // Reading moves the descriptor's offset to the end; a caller that needs the content
        // afterwards must rewind.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw osFailure(errno);
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xAF becomes "af", so 32 bytes give 64 digits.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

} // namespace orbelith::helper
