// HTTP exchanges as the application's clients read them, over a transport
// in this process that answers each request with the next reply of the
// input: a plain download with redirects, credentials and a size cap, the
// subscription download (headers, fallbacks, decompression, the profile
// file), the update manifest, WebDAV (Digest challenges, uploads and
// downloads) and the IP lookup.
// Input: a byte choosing the exchange, then replies split at NUL bytes,
// each "<status>\n<Name: value lines>\n\n<body>"; the body arrives in
// chunks whose size the status picks.
// Properties: only each reader's own failures escape; every request sent
// is http or https; a request that left the first origin carries neither
// "authorization" nor "cookie"; no more requests than redirects allow; a
// body handed back is within the cap; a profile keeps a web link.
#include "fuzz_support.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/files/webdav_client.h"
#include "veltrin/http/http_client.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/http_transport.h"
#include "veltrin/http/ip_quality_lookup.h"
#include "veltrin/http/profile_download.h"
#include "veltrin/http/request.h"
#include "veltrin/payloads/ip_quality.h"
#include "veltrin/records/record.h"
#include "veltrin/settings/webdav_settings.h"
#include "veltrin/update/manifest.h"
#include "veltrin/update/update_errors.h"

#include <QCoreApplication>
#include <QFile>
#include <qcoro/qcorotask.h>

using namespace veltrin;
using namespace veltrin::http;
using namespace std::chrono_literals;

namespace {

struct Reply {
    HttpResponseHead head;
    QList<QByteArray> chunks;
};

QList<Reply> repliesOf(const QByteArray &bytes) {
    QList<Reply> replies;
    for (const QByteArray &part : bytes.split('\0')) {
        Reply reply;
        const qsizetype split = part.indexOf("\n\n");
        const QByteArray head = split < 0 ? part : part.left(split);
        const QByteArray body = split < 0 ? QByteArray() : part.mid(split + 2);
        const QList<QByteArray> lines = head.split('\n');
        reply.head.status = lines.first().trimmed().toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                reply.head.headers.add(QString::fromLatin1(lines[i].left(colon)),
                                       QString::fromLatin1(lines[i].mid(colon + 1).trimmed()));
        }
        const qsizetype chunk = 1 + (reply.head.status & 7) * 509;
        for (qsizetype at = 0; at < body.size(); at += chunk)
            reply.chunks.append(body.mid(at, chunk));
        replies.append(reply);
    }
    return replies;
}

class ReplyExchange : public HttpExchange {
public:
    explicit ReplyExchange(std::optional<Reply> reply) : reply_(std::move(reply)) {}
    QCoro::Task<HttpResponseHead> head() override {
        if (!reply_)
            throw HttpClientException(HttpClientException::Kind::connectionError, QStringLiteral("refused"));
        co_return reply_->head;
    }
    QCoro::Task<std::optional<QByteArray>> nextChunk() override {
        if (aborted_)
            throw HttpClientException(HttpClientException::Kind::cancelled, QStringLiteral("aborted"));
        if (!reply_ || next_ >= reply_->chunks.size())
            co_return std::nullopt;
        co_return std::optional<QByteArray>(reply_->chunks[next_++]);
    }
    void abort() override { aborted_ = true; }

private:
    std::optional<Reply> reply_;
    qsizetype next_ = 0;
    bool aborted_ = false;
};

bool sameOriginAs(const QUrl &a, const QUrl &b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

class ReplyTransport : public HttpTransport {
public:
    explicit ReplyTransport(QList<Reply> replies) : replies_(std::move(replies)) {}
    std::unique_ptr<HttpExchange> start(const HttpRequest &request) override {
        const QString scheme = request.url.scheme();
        fuzz::check(scheme == u"http" || scheme == u"https", "only http and https are fetched",
                    fuzz::text(request.url.toString()));
        if (!first_)
            first_ = request.url;
        else if (checkCredentials && !sameOriginAs(*first_, request.url))
            fuzz::check(!request.headers.contains(QStringLiteral("authorization")) &&
                            !request.headers.contains(QStringLiteral("cookie")),
                        "credentials stay with their origin", fuzz::text(request.url.toString()));
        ++started;
        if (replies_.isEmpty())
            return std::make_unique<ReplyExchange>(std::nullopt);
        return std::make_unique<ReplyExchange>(replies_.takeFirst());
    }
    int started = 0;
    bool checkCredentials = true;

private:
    QList<Reply> replies_;
    std::optional<QUrl> first_;
};

constexpr qint64 kCap = 64 * 1024;

void plainDownload(const std::shared_ptr<ReplyTransport> &transport, std::uint8_t flags) {
    HttpClient client(transport);
    RequestOptions options;
    options.maxRedirects = flags % 4;
    options.maxBytes = kCap;
    options.headers = {{QStringLiteral("cookie"), QStringLiteral("session=1")}};
    try {
        QCoro::Task<HttpResponse> getting =
            client.get(QUrl(QStringLiteral("https://user:pass@sub.example/p?t=1")), options);
        const HttpResponse response = fuzz::wait(getting);
        fuzz::check(response.body.size() <= kCap, "a body handed back is within the cap");
        fuzz::check(response.redirects.size() <= options.maxRedirects, "no more redirects than allowed");
    } catch (const HttpClientException &) {
    } catch (const MessageException &) {
    }
    fuzz::check(transport->started <= options.maxRedirects + 1, "no more requests than redirects allow");
}

void subscription(const std::shared_ptr<ReplyTransport> &transport, std::uint8_t flags) {
    static Request *request = new Request();
    request->setSubscriptionTransport(transport);
    ProfileUpdateOptions options;
    options.request = request;
    options.firstTimeout = 1s;
    options.fallbackTimeout = 1s;
    const bool accept = flags & 1;
    options.validate = [accept](QString path, QString) -> QCoro::Task<QString> {
        fuzz::check(QFile::exists(path), "the validated file exists");
        co_return accept ? QString() : QStringLiteral("not a configuration");
    };
    OrderedMap<QString> stored;
    if (flags & 2)
        stored =
            stored.inserted(QStringLiteral("orbelith-newdomain"), QStringLiteral("mirror.example, backup.example"));
    const Profile profile({.id = 7,
                           .label = QStringLiteral("p"),
                           .url = QStringLiteral("https://sub.example/p?t=1"),
                           .autoUpdateDuration = std::chrono::hours(24),
                           .providerHeaders = stored});
    try {
        QCoro::Task<Profile> updating = updateProfile(profile, options);
        const Profile updated = fuzz::wait(updating);
        const QUrl url(updated.url());
        fuzz::check(url.scheme() == u"https" || url.scheme() == u"http", "a profile keeps a web link",
                    fuzz::text(updated.url()));
    } catch (const HttpClientException &) {
    } catch (const MessageException &) {
    } catch (const FileSystemException &) {
    }
}

void manifest(const std::shared_ptr<ReplyTransport> &transport, std::uint8_t flags) {
    HttpClient client(transport);
    try {
        QCoro::Task<Json> fetching = fetchManifestUpdate(
            client, QUrl(QStringLiteral("https://updates.example/manifest.json")), QStringLiteral("1.2.0"), flags & 1);
        (void)fuzz::wait(fetching);
    } catch (const HttpClientException &) {
    } catch (const MessageException &) {
    } catch (const UpdateException &) {
    } catch (const UpdateManifestException &) {
    } catch (const UpdateManifestFormatError &) {
    }
}

void webdav(const std::shared_ptr<ReplyTransport> &transport, std::uint8_t flags) {
    // Digest answers go to the same origin; redirects are not followed.
    transport->checkCredentials = false;
    DAVClient client(DAVProps({.uri = QStringLiteral("https://dav.example/remote.php/dav/files/u/"),
                               .user = QStringLiteral("u"),
                               .password = QStringLiteral("p")}),
                     transport, DAVTimeouts{});
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("backup.zip"));
    try {
        switch (flags % 3) {
        case 0: {
            QCoro::Task<bool> pinging = client.ping();
            (void)fuzz::wait(pinging);
            break;
        }
        case 1: {
            QFile file(local);
            if (file.open(QIODevice::WriteOnly))
                file.write("PK\x05\x06", 4);
            file.close();
            QCoro::Task<void> uploading = client.upload(local);
            fuzz::wait(uploading);
            break;
        }
        default: {
            QCoro::Task<void> downloading = client.download(local);
            fuzz::wait(downloading);
            break;
        }
        }
    } catch (const DAVException &) {
    } catch (const HttpClientException &) {
    } catch (const FileSystemException &) {
    } catch (const MessageException &) {
    }
}

void ipLookup(const std::shared_ptr<ReplyTransport> &transport, std::uint8_t flags) {
    HttpClient client(transport);
    try {
        QCoro::Task<IpQuality> looking = lookupIpQuality(
            client, (flags & 1) ? QStringLiteral("2001:db8::1") : QStringLiteral("203.0.113.9"), CancelToken());
        (void)fuzz::wait(looking);
    } catch (const IpQualityLookupException &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz::quietProcess();
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    auto transport = std::make_shared<ReplyTransport>(repliesOf(input.restBytes()));
    const std::uint8_t flags = choice / 5;
    switch (choice % 5) {
    case 0:
        plainDownload(transport, flags);
        break;
    case 1:
        subscription(transport, flags);
        break;
    case 2:
        manifest(transport, flags);
        break;
    case 3:
        webdav(transport, flags);
        break;
    default:
        ipLookup(transport, flags);
        break;
    }
    return 0;
}
