#pragma once

// The WebDAV server that backups go to. The password is plain in memory
// and scrambled in the settings file (see encodeDavPassword).

#include "veltrin/common/json_fwd.h"
#include "veltrin/records/record.h"

#include <QByteArray>

namespace veltrin {

#define VELTRIN_DAV_PROPS_FIELDS(F, R)                                                                                 \
    R(QString, uri)                                                                                                    \
    R(QString, user)                                                                                                   \
    F(QString, password, {}, field::secret)                                                                            \
    F(QString, fileName, QStringLiteral("backup.zip"))

// Equality and hash cover the plain password; the text form shows "***"
// for any password, the empty one included.
class DAVProps {
    VELTRIN_RECORD(DAVProps, VELTRIN_DAV_PROPS_FIELDS)
public:
    // "uri" and "user" are required texts; "password" is the stored
    // (scrambled or earlier plain) form.
    static DAVProps fromJson(const Json &json);
    // Scrambles the password afresh on every call.
    Json toJson() const;
};

// The stored form of a WebDAV password: "v1.<random>.<scrambled>", where
// the UTF-8 bytes are XORed with 16 fresh random bytes and a fixed mask,
// both parts in URL-safe Base64 with "=" fill. This is OBFUSCATION, NOT
// ENCRYPTION: the random part travels with the value and the mask is in
// this program, so anyone holding the settings file or a backup can
// recover the password. It only keeps the password from being read at a
// glance; the file's 0600 mode is what protects it. The format is kept
// because backups made by earlier versions carry it.
QString encodeDavPassword(const QString &password);
// The plain password. An empty value gives ""; a value that is not
// "v1.<a>.<b>" is an earlier plain password and comes back unchanged; a
// "v1" value that cannot be unscrambled gives "" and logs a warning (which
// never names the value).
QString decodeDavPassword(const std::optional<QString> &stored);

namespace detail {
// Tests: scramble with a chosen random part (16 bytes).
QString encodeDavPasswordWith(const QString &password, const QByteArray &random);
} // namespace detail

} // namespace veltrin
