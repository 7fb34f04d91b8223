/*
 * Checks a WebDAV server, uploads one backup file to it and downloads it again. DAVClient checks
 * the file name and orders the steps; DAVTransport builds the addresses and sends every request
 * through one loop that handles authentication, redirects and the download limit. Credentials go
 * out as Basic until a 401 brings a usable Digest challenge, which the transport then keeps, with
 * its counter, for later requests as well. A download goes to a part file that replaces the target
 * only when it is complete.
 */
#include "veltrin/files/webdav_client.h"

#include "veltrin/common/enum_support.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/http/http_client.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/qt_transport.h"
#include "veltrin/http/request.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace veltrin {

using http::HttpClientException;
using http::HttpHeaders;

namespace {

// RFC 7230 quoted-string: backslash and double quote escaped.
QString quotedDavValue(const QString &value) {
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would be doubled as well. The text a"b becomes "a\"b".
    QString out = value;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

int effectivePort(const QUrl &url) { return url.port(url.scheme().toLower() == QStringLiteral("https") ? 443 : 80); }

// Decides whether a redirect target may receive the credentials. A change from https to http on
// the same host already makes another origin.
bool sameDavOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           effectivePort(a) == effectivePort(b);
}

bool isWebUrl(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

// A line break would end the header early and turn the rest of the value into a header of its own.
// simplified() keeps the break out of the error text too.
void refuseLineBreaks(const HttpHeaders &headers) {
    for (const auto &[name, value] : headers.fields()) {
        if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) ||
            name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
            throw ArgumentError(QStringLiteral("The WebDAV header \"") + name.simplified() +
                                    QStringLiteral("\" would hold a line break"),
                                name.simplified());
    }
}

// A download written beside its target and renamed over it when complete.
class PartFile {
public:
    // Process 4711 writes "backup.zip" through "backup.zip.4711.part", so two processes with the
    // same target do not share a part. Within one process the name is the same for each part of a
    // target, so only one may be in use at a time.
    explicit PartFile(const QString &target)
        : target_(target), path_(target + QLatin1Char('.') + QString::number(::getpid()) + QStringLiteral(".part")) {
        const QString parent = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(parent))
            throw FileSystemException(QStringLiteral("Create directory"), parent, QStringLiteral("mkpath failed"));
        const QByteArray native = QFile::encodeName(path_);
        ::unlink(native.constData()); // a part left by a crash
        // O_EXCL and O_NOFOLLOW make the open fail when the name exists again or is a link, so the
        // descriptor belongs to a file created here, readable and writable by its owner alone.
        fd_ = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw FileSystemException(QStringLiteral("Create"), path_, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Without a successful commit() the part is removed, so an exception during the download
    // leaves the target untouched.
    ~PartFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(QFile::encodeName(path_).constData());
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    void write(const QByteArray &bytes) {
        const char *p = bytes.constData();
        qsizetype left = bytes.size();
        // write() may take fewer bytes than offered, so the loop goes on where it stopped; a call
        // interrupted by a signal is repeated.
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw FileSystemException(QStringLiteral("Write"), path_, QString::fromLocal8Bit(std::strerror(errno)));
            }
            p += n;
            left -= n;
        }
    }
    // fsync() comes before the rename, so the content is flushed before it appears under the
    // target's name. std::exchange() clears `fd_` before the result of close() is known, which
    // keeps the destructor from closing the same number a second time; if fsync() fails, the
    // destructor still closes it.
    void commit() {
        if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0)
            throw FileSystemException(QStringLiteral("Write"), path_, QString::fromLocal8Bit(std::strerror(errno)));
        if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0)
            throw FileSystemException(QStringLiteral("Rename"), target_, QString::fromLocal8Bit(std::strerror(errno)));
        committed_ = true;
    }

private:
    QString target_;
    QString path_;
    int fd_ = -1;
    bool committed_ = false;
};

// A 206 answer counts only when it holds the whole file.
bool coversWhole(const HttpHeaders &headers, qint64 bodyLength) {
    const std::optional<QString> range = headers.value(QStringLiteral("content-range"));
    if (!range)
        return false;
    static const QRegularExpression pattern(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(range->trimmed());
    if (!m.hasMatch())
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    const qint64 first = m.captured(1).toLongLong(&ok1);
    const qint64 last = m.captured(2).toLongLong(&ok2);
    const qint64 total = m.captured(3).toLongLong(&ok3);
    // The pattern sets no limit on the digits, so the flags are needed to refuse numbers that do
    // not fit 64 bits.
    return ok1 && ok2 && ok3 && first == 0 && last == total - 1 && bodyLength == total;
}

QString backupTooLargeText() {
    return QStringLiteral("backup larger than ") + QString::number(kMaxDavDownloadBytes) + QStringLiteral(" bytes");
}

// The callbacks ask http::request() each time they run, so the proxy, certificate and user-agent
// answers are not fixed when the transport is made.
std::shared_ptr<http::HttpTransport> applicationTransport() {
    http::QtTransportOptions options;
    options.proxyDecision = [](const QUrl &url) { return http::request().findProxy(url); };
    options.allowBadCertificate = [](const QSslCertificate &certificate, const QString &host, int port) {
        return http::request().allowBadCertificate(certificate, host, port);
    };
    options.userAgent = [] { return http::request().userAgent(); };
    return std::make_shared<http::QtHttpTransport>(std::move(options));
}

} // namespace

// ---- Digest -----------------------------------------------------------------

namespace {

bool isAuthSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A token character of RFC 9110.
bool isTokenChar(QChar c) {
    // isLetterOrNumber() accepts letters of other scripts too, so everything beyond ASCII is ruled
    // out first.
    if (c.unicode() >= 128)
        return false;
    return c.isLetterOrNumber() || QStringView(u"!#$%&'*+-.^_`|~").contains(c);
}

// A token68 character (before its trailing "=").
bool isToken68Char(QChar c) {
    return c.unicode() < 128 && (c.isLetterOrNumber() || QStringView(u"-._~+/").contains(c));
}

// Splits a header value that may hold several challenges, in which commas separate both challenges
// and parameters. A token followed by "=" is a parameter of the current challenge; any other token
// opens a new one. So `Basic realm="a", Digest nonce="b", qop="auth"` gives two challenges, the
// second with two parameters.
class ChallengeReader {
public:
    explicit ChallengeReader(const QString &text) : s_(text) {}

    QList<AuthChallenge> read() {
        QList<AuthChallenge> out;
        std::optional<AuthChallenge> current;
        // Each round moves `at_` forward by at least one character, so malformed text cannot keep
        // the loop running.
        while (true) {
            skipSeparators();
            if (at_ >= s_.size())
                break;
            const QString token = readToken();
            if (token.isEmpty()) {
                ++at_; // a character no challenge may hold here
                continue;
            }
            // Kept because the search for "=" skips spaces, and readToken68() must see those
            // spaces to know that its text is separate from the scheme.
            const qsizetype afterToken = at_;
            skipSpaces();
            if (at_ < s_.size() && s_[at_] == u'=') {
                ++at_;
                skipSpaces();
                const QString value = readValue();
                // A parameter ahead of any scheme belongs to no challenge and is dropped, but its
                // value has been consumed. Names are stored in lower case, which lets the lookups
                // in DigestChallenge::of() use fixed spellings.
                if (current)
                    current->parameters.append({token.toLower(), value});
                continue;
            }
            at_ = afterToken;
            if (current)
                out.append(*current);
            current = AuthChallenge{.scheme = token, .parameters = {}, .token68 = {}};
            readToken68(*current);
        }
        if (current)
            out.append(*current);
        return out;
    }

private:
    void skipSpaces() {
        while (at_ < s_.size() && isAuthSpace(s_[at_]))
            ++at_;
    }
    void skipSeparators() {
        while (at_ < s_.size() && (isAuthSpace(s_[at_]) || s_[at_] == u','))
            ++at_;
    }
    QString readToken() {
        const qsizetype from = at_;
        while (at_ < s_.size() && isTokenChar(s_[at_]))
            ++at_;
        return s_.mid(from, at_ - from);
    }
    // A quoted string (backslash escapes undone) or a bare value up to white
    // space or a comma.
    QString readValue() {
        QString value;
        if (at_ < s_.size() && s_[at_] == u'"') {
            ++at_;
            while (at_ < s_.size() && s_[at_] != u'"') {
                // The character after a backslash is taken as it is, even a quote. A backslash at
                // the very end has nothing to escape and is kept; a missing closing quote ends the
                // value with the text.
                if (s_[at_] == u'\\' && at_ + 1 < s_.size())
                    ++at_;
                value += s_[at_++];
            }
            if (at_ < s_.size())
                ++at_; // the closing quote
            return value;
        }
        const qsizetype from = at_;
        while (at_ < s_.size() && !isAuthSpace(s_[at_]) && s_[at_] != u',')
            ++at_;
        return s_.mid(from, at_ - from);
    }
    // "Scheme token68" ("Negotiate YII=="): taken when the text after the
    // scheme is one token68 ending the challenge; otherwise nothing moves.
    void readToken68(AuthChallenge &challenge) {
        const qsizetype start = at_;
        skipSpaces();
        if (at_ == start || at_ >= s_.size())
            return;
        const qsizetype from = at_;
        while (at_ < s_.size() && isToken68Char(s_[at_]))
            ++at_;
        if (at_ == from) {
            at_ = start;
            return;
        }
        while (at_ < s_.size() && s_[at_] == u'=')
            ++at_;
        const qsizetype end = at_;
        skipSpaces();
        // Anything after it but a comma ("realm=\"x\"") makes it a parameter.
        if (at_ < s_.size() && s_[at_] != u',') {
            // Stepping back lets read() take the same text again as a name with its value.
            at_ = start;
            return;
        }
        challenge.token68 = s_.mid(from, end - from);
    }

    // Only a reference, so the text must outlive the reader.
    const QString &s_;
    qsizetype at_ = 0;
};

} // namespace

QList<AuthChallenge> parseAuthChallenges(const QString &value) { return ChallengeReader(value).read(); }

// Gives nothing for a challenge that cannot be answered here (another scheme, no nonce, an
// algorithm other than MD5), so that parse() can try the next one.
std::optional<DigestChallenge> DigestChallenge::of(const AuthChallenge &challenge) {
    if (challenge.scheme.toLower() != QStringLiteral("digest"))
        return std::nullopt;
    // A later parameter of the same name replaces an earlier one.
    QHash<QString, QString> params;
    for (const auto &[name, value] : challenge.parameters)
        params.insert(name, value);
    // An empty nonce is no nonce: nothing to answer the server with.
    if (params.value(QStringLiteral("nonce")).isEmpty())
        return std::nullopt;
    DigestChallenge out;
    if (params.contains(QStringLiteral("algorithm"))) {
        // Kept in the server's spelling, because authorize() sends it back; only the comparison
        // ignores case.
        out.algorithm = params.value(QStringLiteral("algorithm"));
        if (out.algorithm->toUpper() != QStringLiteral("MD5"))
            return std::nullopt;
    }
    out.realm = params.value(QStringLiteral("realm"));
    out.nonce = params.value(QStringLiteral("nonce"));
    if (params.contains(QStringLiteral("opaque")))
        out.opaque = params.value(QStringLiteral("opaque"));
    // An offer of "auth-int, auth" selects "auth". Without "auth" in the list `qop` stays unset,
    // and authorize() uses the older form that has no counter and no client nonce.
    for (const QString &item : params.value(QStringLiteral("qop")).split(QLatin1Char(','))) {
        if (item.trimmed().toLower() == QStringLiteral("auth"))
            out.qop = QStringLiteral("auth");
    }
    return out;
}

std::optional<DigestChallenge> DigestChallenge::parse(const QString &value) {
    // The first answerable challenge wins, so a Basic challenge listed ahead of a Digest one is
    // passed over.
    for (const AuthChallenge &challenge : parseAuthChallenges(value))
        if (std::optional<DigestChallenge> digest = of(challenge))
            return digest;
    return std::nullopt;
}

// `count` must rise with each use of the same nonce, which authorization() sees to, and `method`
// must be the one really sent, as it is part of the hash. Passing a `cnonce` makes the result
// repeatable; otherwise a random one is drawn.
QString DigestChallenge::authorize(const QString &method, quint32 count, const QString &password, const QUrl &target,
                                   const QString &user, std::optional<QString> cnonce) const {
    // Path and query are hashed percent-encoded, as they stand in the request. The server computes
    // its hash from the same characters, so a space in place of "%20" would not match.
    QString uri = target.path(QUrl::FullyEncoded);
    if (target.hasQuery())
        uri += QLatin1Char('?') + target.query(QUrl::FullyEncoded);
    const QString ha1 = toMd5(user + QLatin1Char(':') + realm + QLatin1Char(':') + password);
    const QString ha2 = toMd5(method + QLatin1Char(':') + uri);
    // Eight hexadecimal digits with leading zeros: 1 gives "00000001", 26 gives "0000001a". The
    // same text goes into the hash and into the header.
    const QString nc = QStringLiteral("%1").arg(count, 8, 16, QLatin1Char('0'));
    if (!cnonce) {
        quint8 random[8];
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random), 2);
        cnonce = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), 8).toHex());
    }
    const QString response = qop ? toMd5(ha1 + QLatin1Char(':') + nonce + QLatin1Char(':') + nc + QLatin1Char(':') +
                                         *cnonce + QLatin1Char(':') + *qop + QLatin1Char(':') + ha2)
                                 : toMd5(ha1 + QLatin1Char(':') + nonce + QLatin1Char(':') + ha2);
    QStringList items{
        QStringLiteral("username=") + quotedDavValue(user),     QStringLiteral("realm=") + quotedDavValue(realm),
        QStringLiteral("nonce=") + quotedDavValue(nonce),       QStringLiteral("uri=") + quotedDavValue(uri),
        QStringLiteral("response=") + quotedDavValue(response),
    };
    // The Digest syntax wants algorithm, qop and nc without quotes, unlike the other items.
    if (algorithm)
        items.append(QStringLiteral("algorithm=") + *algorithm);
    if (opaque)
        items.append(QStringLiteral("opaque=") + quotedDavValue(*opaque));
    if (qop) {
        items.append(QStringLiteral("qop=") + *qop);
        items.append(QStringLiteral("nc=") + nc);
        items.append(QStringLiteral("cnonce=") + quotedDavValue(*cnonce));
    }
    return QStringLiteral("Digest ") + items.join(QStringLiteral(", "));
}

// ---- transport --------------------------------------------------------------

struct DAVTransport::Answer {
    int status = 0;
    QString reason;
};

DAVTransport::DAVTransport(const QString &uri, QString user, QString password,
                           std::shared_ptr<http::HttpTransport> transport, DAVTimeouts timeouts)
    : user_(std::move(user)), password_(std::move(password)), base_(uri.trimmed(), QUrl::StrictMode),
      transport_(transport ? std::move(transport) : applicationTransport()), timeouts_(timeouts) {
    // StrictMode reports a malformed address as invalid instead of mending it. A well-formed
    // address with a scheme other than http or https passes here and is refused by send().
    if (!base_.isValid())
        throw ArgumentError(QStringLiteral("Not a valid WebDAV address: ") + http::redactedUrl(uri.trimmed()),
                            QStringLiteral("uri"));
}

QUrl DAVTransport::resolve(const QString &path, bool collection) const {
    QStringList segments;
    for (const QString &s : base_.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(s);
    for (const QString &s : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(s);
    QString encoded;
    for (const QString &s : segments)
        encoded += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(s));
    // A collection's address ends in a slash; without any segments the slash is needed to have a
    // path at all.
    if (collection || segments.isEmpty())
        encoded += QLatin1Char('/');
    QUrl url;
    url.setScheme(base_.scheme());
    url.setHost(base_.host());
    if (base_.port() != -1)
        url.setPort(base_.port());
    url.setPath(encoded, QUrl::StrictMode);
    return url;
}

// `origin` is the address first asked for, `target` the one reached through redirects; a target of
// another origin gets no credentials. Each Digest header made here uses up one count of the nonce,
// so the result is for one request only.
std::optional<QString> DAVTransport::authorization(const QString &method, const QUrl &target, const QUrl &origin) {
    if (!sameDavOrigin(target, origin))
        return std::nullopt;
    if (user_.isEmpty() && password_.isEmpty())
        return std::nullopt;
    if (!challenge_)
        return QStringLiteral("Basic ") +
               QString::fromLatin1((user_ + QLatin1Char(':') + password_).toUtf8().toBase64());
    // Raised before use, so the first request under a new nonce carries 1. A server may take a
    // repeated count for a replayed request.
    ++nonceCount_;
    return challenge_->authorize(method, nonceCount_, password_, target, user_);
}

// Takes the first usable Digest challenge from what may be several headers and restarts the
// counter, since counts belong to one nonce. If there is none, the stored challenge stays and
// send() does not retry.
bool DAVTransport::adoptChallenge(const HttpHeaders &headers) {
    for (const QString &value : headers.values(QStringLiteral("www-authenticate"))) {
        if (std::optional<DigestChallenge> parsed = DigestChallenge::parse(value)) {
            challenge_ = std::move(parsed);
            nonceCount_ = 0;
            return true;
        }
    }
    return false;
}

// Repeats the request until an accepted status, a final refusal or an exception ends it; it goes
// round again for one Digest retry and for redirects. An empty `downloadPath` means that the body
// does not matter, otherwise the body is stored there. Errors name the original `path`, even after
// a redirect.
QCoro::Task<DAVTransport::Answer> DAVTransport::send(QString method, QString path, QSet<int> accepted, QString bodyFile,
                                                     bool collection, HttpHeaders headers, QString downloadPath) {
    const QUrl origin = resolve(path, collection);
    QUrl target = origin;
    bool retried = false;
    Answer last;
    for (int pass = 0;; ++pass) {
        // Checked on every pass, because a redirect may lead to another scheme.
        if (!target.isValid() || !isWebUrl(target))
            throw HttpClientException(HttpClientException::Kind::other,
                                      QStringLiteral("Only http and https URLs are fetched, not \"") +
                                          (target.scheme().isEmpty() ? QStringLiteral("(none)") : target.scheme()) +
                                          QStringLiteral("\""));
        // Built anew from the arguments on each pass: a PUT stays a PUT with its body after a
        // redirect, and an authorization made for the previous target is not carried along.
        http::HttpRequest request;
        request.method = method;
        request.url = target;
        request.headers = headers;
        // The archive's bytes exactly as stored: no content coding, which
        // nothing here would undo.
        if (!request.headers.contains(QStringLiteral("accept-encoding")))
            request.headers.set(QStringLiteral("accept-encoding"), QStringLiteral("identity"));
        if (const std::optional<QString> auth = authorization(method, target, origin))
            request.headers.set(QStringLiteral("authorization"), *auth);
        // Runs after the authorization is set, so that user name, realm and nonce are covered as
        // well.
        refuseLineBreaks(request.headers);
        request.bodyFile = bodyFile;
        request.transferTimeout = timeouts_.transfer;
        request.connectTimeout = timeouts_.connect;

        std::unique_ptr<http::HttpExchange> exchange = transport_->start(request);
        const http::HttpResponseHead head = co_await exchange->head();
        last = {head.status, head.reason};
        if (accepted.contains(head.status)) {
            if (downloadPath.isEmpty()) {
                // Nothing of these answers is used: read a little, drop the rest.
                qint64 seen = 0;
                while (seen < (1 << 20)) {
                    std::optional<QByteArray> chunk = co_await exchange->nextChunk();
                    if (!chunk)
                        break;
                    seen += chunk->size();
                }
                exchange->abort();
                co_return last;
            }
            // An announced length over the limit is refused before a byte of
            // the body is read (or a file made for it).
            if (const std::optional<qint64> announced = http::contentLengthOf(head.headers);
                announced && *announced > kMaxDavDownloadBytes) {
                exchange->abort();
                throw http::DAVException(method, path, head.status, backupTooLargeText());
            }
            // Made only after an accepted status, so an error answer creates no file.
            PartFile part(downloadPath);
            qint64 received = 0;
            while (true) {
                std::optional<QByteArray> chunk = co_await exchange->nextChunk();
                if (!chunk)
                    break;
                // Counted before the write, so the part never grows past the limit, even when no
                // length or a wrong one was announced.
                received += chunk->size();
                if (received > kMaxDavDownloadBytes) {
                    exchange->abort();
                    throw http::DAVException(method, path, head.status, backupTooLargeText());
                }
                part.write(*chunk);
            }
            // Must come before commit(), or a partial range would replace the target.
            if (head.status == 206 && !coversWhole(head.headers, received))
                throw http::DAVException(method, path, head.status, head.reason);
            part.commit();
            co_return last;
        }
        exchange->abort();
        // One retry per call: it answers a first challenge and also replaces a stored nonce the
        // server no longer accepts. A second 401 ends in the exception below.
        if (head.status == 401 && !retried && adoptChallenge(head.headers)) {
            retried = true;
            continue;
        }
        static const QSet<int> redirects{301, 302, 303, 307, 308};
        // Redirects are followed on passes 0 to 4, so five in a row at most. A Digest retry uses
        // up a pass too and leaves four for the redirects after it.
        if (redirects.contains(head.status) && pass < 5) {
            const QString location = head.headers.value(QStringLiteral("location")).value_or(QString()).trimmed();
            const QUrl next(location, QUrl::StrictMode);
            if (!location.isEmpty() && next.isValid()) {
                target = target.resolved(next);
                continue;
            }
        }
        break;
    }
    // Reached with a status that is not accepted, including a redirect without a usable Location
    // or one too many.
    throw http::DAVException(method, path, last.status, last.reason);
}

QCoro::Task<void> DAVTransport::options() {
    QCoro::Task<Answer> task = send(QStringLiteral("OPTIONS"), QStringLiteral("/"), {200, 204}, {}, true, {}, {});
    co_await task;
}

QCoro::Task<void> DAVTransport::mkcol() {
    // A server answers MKCOL with 405 when the folder already exists, so accepting it lets every
    // upload make this call.
    QCoro::Task<Answer> task = send(QStringLiteral("MKCOL"), DAVClient::folder, {200, 201, 204, 405}, {}, true, {}, {});
    co_await task;
}

QCoro::Task<void> DAVTransport::put(QString path, QString localPath) {
    const QFileInfo info(localPath);
    if (!info.isFile())
        throw FileSystemException(QStringLiteral("Open"), localPath, QStringLiteral("No such file"));
    // The length is taken before sending, so the file must keep its size until the upload has
    // ended.
    HttpHeaders headers{{QStringLiteral("content-type"), QStringLiteral("application/octet-stream")},
                        {QStringLiteral("content-length"), QString::number(info.size())}};
    QCoro::Task<Answer> task = send(QStringLiteral("PUT"), path, {200, 201, 204}, localPath, false, headers, {});
    co_await task;
}

QCoro::Task<void> DAVTransport::get(QString path, QString localPath) {
    QCoro::Task<Answer> task = send(QStringLiteral("GET"), path, {200, 206}, {}, false, {}, localPath);
    co_await task;
}

// ---- client -------------------------------------------------------------------

DAVClient::DAVClient(const DAVProps &props, std::shared_ptr<http::HttpTransport> transport, DAVTimeouts timeouts)
    : transport_(props.uri(), props.user(), props.password(), std::move(transport), timeouts),
      backupFile_(folder + QLatin1Char('/') + props.fileName()), fileName_(props.fileName()) {}

// A failure of any std::exception type becomes false and a warning in the log, so the caller
// learns that the check failed but not why.
QCoro::Task<bool> DAVClient::ping() {
    try {
        QCoro::Task<void> task = transport_.options();
        co_await task;
        co_return true;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("dav ping error ") + compactError(error), LogLevel::warning);
    }
    co_return false;
}

// Only whole dot segments are refused; a name such as "..backup" passes.
bool DAVClient::isUsableFileName(const QString &name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

void DAVClient::checkFileName() const {
    // A separator or a dot segment would put the archive outside the
    // backup folder (or name the folder itself).
    if (!isUsableFileName(fileName_))
        throw http::DAVException(
            QStringLiteral("WebDAV file name \"") + fileName_ +
            QStringLiteral("\" is not usable: it must not be empty, \".\" or \"..\" nor hold \"/\" or \"\\\""));
}

// The name is checked before anything is sent. The folder comes before the file, because a WebDAV
// server refuses a PUT into a collection that does not exist.
QCoro::Task<void> DAVClient::upload(QString localPath) {
    checkFileName();
    QCoro::Task<void> making = transport_.mkcol();
    co_await making;
    QCoro::Task<void> putting = transport_.put(backupFile_, localPath);
    co_await putting;
}

// Creates no folder on the server; if it is missing, the GET fails with the server's status and
// `localPath` stays as it was.
QCoro::Task<void> DAVClient::download(QString localPath) {
    checkFileName();
    QCoro::Task<void> task = transport_.get(backupFile_, localPath);
    co_await task;
}

} // namespace veltrin
