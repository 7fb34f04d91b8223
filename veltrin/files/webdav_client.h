#pragma once

// The WebDAV client that keeps the backup archive on a server: a ping
// (OPTIONS), the backup folder (MKCOL "/Orbelith"), the upload (PUT, the
// body streamed from the local file) and the download (GET, streamed into a
// temporary file beside the target and renamed over it only when complete).
// It never lists or deletes anything on the server.
//
// `DAVTransport` builds the addresses, follows at most 5 redirects itself,
// authenticates with Basic and, after a 401 with a Digest challenge, retries
// once with Digest (MD5, qop "auth" when offered); later calls send Digest
// from the start. Credentials go only to the base address's origin (scheme,
// host, port); a redirect elsewhere is followed without them. A header
// value holding CR or LF is refused before anything is sent. Requests go
// through the application's proxy and certificate rules.

#include "veltrin/http/http_transport.h"
#include "veltrin/settings/webdav_settings.h"

#include <QSet>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// One challenge of a "www-authenticate" value: its scheme and either its
// parameters (names lower-cased, in order, quoted values unescaped) or a
// token68.
struct AuthChallenge {
    QString scheme;
    QList<std::pair<QString, QString>> parameters;
    QString token68;
};

// Every challenge of a "www-authenticate" value, in order. One value may hold
// several, separated by commas (a server may list them so, and Qt joins
// repeated headers into one value), so each challenge's parameters are read
// up to the next scheme name only. Malformed pieces are skipped.
QList<AuthChallenge> parseAuthChallenges(const QString &value);

// One parsed "www-authenticate" Digest challenge.
struct DigestChallenge {
    QString realm;
    QString nonce;
    std::optional<QString> qop; // "auth" or none
    std::optional<QString> opaque;
    std::optional<QString> algorithm; // as the server wrote it

    // The first usable Digest challenge of the value (parseAuthChallenges):
    // one with a nonce whose algorithm is MD5 or unnamed. None when there is
    // no such challenge.
    static std::optional<DigestChallenge> parse(const QString &value);
    // The challenge of one parsed Digest challenge's parameters, or none.
    static std::optional<DigestChallenge> of(const AuthChallenge &challenge);
    // The "authorization" value for one request; `cnonce` is drawn from a
    // secure random source when not given.
    QString authorize(const QString &method, quint32 count, const QString &password, const QUrl &target,
                      const QString &user, std::optional<QString> cnonce = std::nullopt) const;
};

struct DAVTimeouts {
    // No byte moved either way for this long ends a request.
    std::chrono::milliseconds transfer{60000};
    // Connecting (name lookup, TCP, a proxy's tunnel, TLS) up to the request
    // going out; an unreachable server fails after this, not after the
    // transfer time-out.
    std::chrono::milliseconds connect{8000};
};

// What the archive download may weigh: the restore's whole budget plus the
// zip's own headers.
inline constexpr qint64 kMaxDavDownloadBytes = qint64(1) << 30 | qint64(64) << 20;

class DAVTransport {
public:
    // `uri` is trimmed and parsed; one that is no valid address throws
    // ArgumentError. Without a transport, one over Qt Network that follows
    // the application's proxy and certificate rules is made.
    DAVTransport(const QString &uri, QString user, QString password,
                 std::shared_ptr<http::HttpTransport> transport = {}, DAVTimeouts timeouts = {});

    // The address of `path` below the base address (its user information,
    // query and fragment dropped); `collection` adds a final "/".
    QUrl resolve(const QString &path, bool collection) const;

    QCoro::Task<void> options();
    QCoro::Task<void> mkcol();
    // Streams the file at `localPath` as the body.
    QCoro::Task<void> put(QString path, QString localPath);
    // Streams the body into `localPath` (see DAVClient::download).
    QCoro::Task<void> get(QString path, QString localPath);

    const std::optional<DigestChallenge> &challenge() const { return challenge_; }
    quint32 nonceCount() const { return nonceCount_; }

private:
    struct Answer;
    QCoro::Task<Answer> send(QString method, QString path, QSet<int> accepted, QString bodyFile, bool collection,
                             http::HttpHeaders headers, QString downloadPath);
    std::optional<QString> authorization(const QString &method, const QUrl &target, const QUrl &origin);
    bool adoptChallenge(const http::HttpHeaders &headers);

    QString user_;
    QString password_;
    QUrl base_;
    std::shared_ptr<http::HttpTransport> transport_;
    DAVTimeouts timeouts_;
    std::optional<DigestChallenge> challenge_;
    quint32 nonceCount_ = 0;
};

class DAVClient {
public:
    static inline const QString folder = QStringLiteral("/Orbelith");

    explicit DAVClient(const DAVProps &props, std::shared_ptr<http::HttpTransport> transport = {},
                       DAVTimeouts timeouts = {});

    // "/Orbelith/<file name>".
    const QString &backupFile() const { return backupFile_; }
    DAVTransport &transport() { return transport_; }

    // True when OPTIONS is accepted; any failure gives false and logs
    // "dav ping error <error>".
    QCoro::Task<bool> ping();
    // MKCOL of the folder (405: it exists), then PUT of the file, streamed.
    QCoro::Task<void> upload(QString localPath);
    // GET of the backup into `localPath` (parent directories created; the
    // old content replaced only once the whole body has arrived).
    QCoro::Task<void> download(QString localPath);
    // Both refuse (DAVException, nothing sent) a file name that is empty,
    // "." or "..", or holds a slash or a backslash; the name travels
    // percent-encoded.
    static bool isUsableFileName(const QString &name);

private:
    void checkFileName() const;

    DAVTransport transport_;
    QString backupFile_;
    QString fileName_;
};

} // namespace veltrin
