/*
 * Carries one request from URL to decoded body in a coroutine. send() takes the user information
 * off the URL, layers the headers, then loops with one exchange per hop, rewriting the same
 * request at each redirect until a final answer arrives. A TransferGuard spans all hops and aborts
 * the exchange it currently watches on time-out or cancellation. Errors raised inside the loop
 * pass through one handler, which reports a time-out or cancellation in place of whatever the
 * abort caused.
 */
#include "veltrin/http/http_client.h"

#include "veltrin/common/message_exception.h"
#include "veltrin/http/decompress.h"
#include "veltrin/http/http_errors.h"

#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace veltrin::http {

namespace {

using Kind = HttpClientException::Kind;

bool isWebScheme(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

[[noreturn]] void refuseScheme(const QUrl &url) {
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("(none)") : url.scheme();
    throw HttpClientException(Kind::other, QStringLiteral("Only http and https URLs are fetched, not \"") + scheme +
                                               QStringLiteral("\""));
}

// Decodes one piece between colons. "p%40ss" becomes "p@ss", while "%FF" is not valid UTF-8 and
// comes back unchanged. The stateless flag makes a sequence cut off at the end count as an error
// too, and hasError() tells something only after decode() has been turned into a string.
QString decodeUserInfoPiece(const QString &piece) {
    const QByteArray raw = QByteArray::fromPercentEncoding(piece.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(raw);
    return decoder.hasError() ? piece : text;
}

// Stops the exchange when the time limit runs out or the caller cancels.
class TransferGuard {
public:
    // The limit starts running here, before an exchange is watched. Both callbacks capture this,
    // so the guard must not move.
    TransferGuard(std::chrono::milliseconds limit, std::optional<CancelToken> cancel) : cancel_(std::move(cancel)) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            timedOut_ = true;
            stop();
        });
        timer_.start(limit);
        if (cancel_)
            listener_ = cancel_->addListener([this] { stop(); });
    }
    // The token may outlive the guard, so the listener has to go before the object its callback
    // points to. A value of -1 means none was registered.
    ~TransferGuard() {
        if (cancel_ && listener_ >= 0)
            cancel_->removeListener(listener_);
    }
    // Switches the guard to another exchange, or to none with null. A time-out or cancellation
    // that struck while no exchange was watched had nothing to abort, so it is caught up here.
    void watch(HttpExchange *exchange) {
        exchange_ = exchange;
        if (timedOut_ || (cancel_ && cancel_->isCancelled()))
            stop();
    }
    bool timedOut() const { return timedOut_; }
    bool cancelled() const { return cancel_ && cancel_->isCancelled(); }

private:
    void stop() {
        if (exchange_)
            exchange_->abort();
    }

    QTimer timer_;
    std::optional<CancelToken> cancel_;
    int listener_ = -1;
    HttpExchange *exchange_ = nullptr;
    bool timedOut_ = false;
};

// Picks a decoder only for a single header with a single known name. A repeated header or a list
// such as "gzip, br" gives no format, and the body is then passed on as received.
std::optional<CappedInflater::Format> labelledEncoding(const HttpHeaders &headers) {
    const QStringList values = headers.values(QStringLiteral("content-encoding"));
    if (values.size() != 1)
        return std::nullopt;
    const QString encoding = values.first().trimmed().toLower();
    if (encoding == QStringLiteral("gzip") || encoding == QStringLiteral("x-gzip"))
        return CappedInflater::Format::gzip;
    if (encoding == QStringLiteral("deflate"))
        return CappedInflater::Format::automatic;
    return std::nullopt;
}

} // namespace

DownloadTarget downloadTarget(const QUrl &url) {
    DownloadTarget target{url, std::nullopt};
    if (url.userInfo().isEmpty() && url.userName().isEmpty())
        return target;
    // The encoded form is split, so an escaped colon ("%3A") inside a name or password does not
    // separate pieces. "user:p%40ss" is decoded to "user:p@ss" and gives "Basic dXNlcjpwQHNz".
    const QString info = url.userInfo(QUrl::FullyEncoded);
    QStringList pieces = info.split(QLatin1Char(':'));
    for (QString &piece : pieces)
        piece = decodeUserInfoPiece(piece);
    const QString joined = pieces.join(QLatin1Char(':'));
    target.url.setUserInfo(QString());
    target.authorization = QStringLiteral("Basic ") + QString::fromLatin1(joined.toUtf8().toBase64());
    return target;
}

DownloadTarget downloadTarget(const QString &urlText) {
    const QString trimmed = urlText.trimmed();
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        // A bare "@" inside the user information breaks strict parsing:
        // everything before the last "@" of the authority is the user's.
        url = QUrl(trimmed, QUrl::TolerantMode);
    }
    if (!url.isValid() || url.scheme().isEmpty())
        throw HttpClientException(Kind::other, QStringLiteral("Not a valid URL: ") + redactedUrl(url));
    return downloadTarget(url);
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    // A missing port counts as 443 for https and 80 otherwise, so https with and without ":443" is
    // one origin, while http and https on one host still differ by scheme.
    auto port = [](const QUrl &u) { return u.port(u.scheme().toLower() == QStringLiteral("https") ? 443 : 80); };
    return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           port(a) == port(b);
}

HttpClient::HttpClient(std::shared_ptr<HttpTransport> transport, HttpHeaders baseHeaders)
    : transport_(std::move(transport)), baseHeaders_(std::move(baseHeaders)) {}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, RequestOptions options) {
    options.method = QStringLiteral("GET");
    HttpResponse response = co_await send(url, options);
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::send(QUrl url, RequestOptions options) {
    if (!url.isValid())
        throw HttpClientException(Kind::other, QStringLiteral("Not a valid URL: ") + redactedUrl(url));
    if (!isWebScheme(url))
        refuseScheme(url);
    DownloadTarget target = downloadTarget(url);
    HttpHeaders headers = baseHeaders_;
    for (const auto &[name, value] : options.headers.fields())
        headers.set(name, value);
    if (target.authorization)
        headers.set(QStringLiteral("authorization"), *target.authorization);

    HttpRequest request;
    request.method = options.method;
    request.url = target.url;
    request.headers = headers;
    request.body = options.body;
    request.strictTls = options.strictTls;

    // One guard for the whole chain: a redirect does not restart the clock.
    TransferGuard guard(options.timeout, options.cancel);
    HttpResponse response;
    const QUrl firstUrl = target.url;
    // Translates an error by the guard's state rather than by its type, since an abort may surface
    // as some transport error. The time-out is tested first and wins when both happened. A timeout
    // of 1500 ms is shown as "1.5 s".
    auto failed = [&](std::exception_ptr error) -> std::exception_ptr {
        if (guard.timedOut())
            return std::make_exception_ptr(HttpClientException(
                Kind::receiveTimeout, QStringLiteral("No complete answer within ") +
                                          QString::number(options.timeout.count() / 1000.0) + QStringLiteral(" s (") +
                                          redactedUrl(firstUrl) + QLatin1Char(')')));
        if (guard.cancelled())
            return std::make_exception_ptr(
                HttpClientException(Kind::cancelled, QStringLiteral("The request was cancelled")));
        return error;
    };

    std::exception_ptr failure;
    try {
        while (true) {
            std::unique_ptr<HttpExchange> exchange = transport_->start(request);
            guard.watch(exchange.get());
            HttpResponseHead head = co_await exchange->head();
            const std::optional<QString> location = head.headers.value(QStringLiteral("location"));
            // 304 answers a conditional request and is no redirect. Without a location header, or
            // with maxRedirects at 0, a 3xx answer falls through to the status check below.
            const bool redirect = head.status >= 300 && head.status < 400 && head.status != 304 && location;
            if (redirect && options.maxRedirects > 0) {
                exchange->abort();
                // The exchange is destroyed at the end of this pass, so the guard has to let go of
                // it before then.
                guard.watch(nullptr);
                // The list holds the hops already followed: with a maximum of 5, the sixth
                // redirect fails.
                if (response.redirects.size() >= options.maxRedirects)
                    throw HttpClientException(Kind::other, QStringLiteral("Too many redirects (more than ") +
                                                               QString::number(options.maxRedirects) +
                                                               QStringLiteral(") from ") + redactedUrl(firstUrl));
                const QUrl next = request.url.resolved(QUrl(location->trimmed()));
                if (!next.isValid() || !isWebScheme(next))
                    refuseScheme(next);
                DownloadTarget nextTarget = downloadTarget(next);
                // Compared with the previous hop, not the first URL. The headers are removed from
                // the reused request, so they stay gone even if a later hop returns to the first
                // origin.
                if (!sameOrigin(request.url, nextTarget.url)) {
                    request.headers.remove(QStringLiteral("authorization"));
                    request.headers.remove(QStringLiteral("cookie"));
                }
                if (nextTarget.authorization)
                    request.headers.set(QStringLiteral("authorization"), *nextTarget.authorization);
                // 303 turns any method but HEAD into GET; 301 and 302 do so only for POST. Other
                // redirects, such as 307 and 308, repeat the method and body.
                const bool toGet = head.status == 303 || ((head.status == 301 || head.status == 302) &&
                                                          request.method == QStringLiteral("POST"));
                if (toGet && request.method != QStringLiteral("HEAD")) {
                    request.method = QStringLiteral("GET");
                    request.body.clear();
                }
                response.redirects.append({head.status, request.method, nextTarget.url});
                request.url = nextTarget.url;
                continue;
            }
            const bool accepted = options.validateStatus ? options.validateStatus(head.status) : true;
            if (!accepted) {
                exchange->abort();
                throw HttpClientException(Kind::badResponse,
                                          QStringLiteral("Refused status ") + QString::number(head.status) +
                                              QStringLiteral(" from ") + redactedUrl(request.url),
                                          nullptr, head);
            }
            // Ends early, before the body is read. The announced length may be absent, so the
            // running count below is still needed. Exactly maxBytes is accepted.
            if (const auto length = contentLengthOf(head.headers); length && *length > options.maxBytes) {
                exchange->abort();
                throw MessageException(downloadTooLargeText());
            }
            std::optional<CappedInflater> inflater;
            if (const auto format = labelledEncoding(head.headers))
                inflater.emplace(*format, options.maxBytes);
            qint64 received = 0;
            QByteArray body;
            while (true) {
                std::optional<QByteArray> chunk = co_await exchange->nextChunk();
                if (!chunk)
                    break;
                // Counts bytes as they arrive, before decoding; the inflater is given the same
                // limit for its output, so a small body that expands hugely is stopped too.
                received += chunk->size();
                if (received > options.maxBytes) {
                    exchange->abort();
                    throw MessageException(downloadTooLargeText());
                }
                if (inflater) {
                    try {
                        body.append(inflater->feed(*chunk));
                    } catch (const OutputTooLarge &) {
                        exchange->abort();
                        throw MessageException(downloadTooLargeText());
                    } catch (const CompressedFormatError &error) {
                        exchange->abort();
                        throw HttpClientException(
                            Kind::connectionError,
                            QStringLiteral("Undecodable compressed body from ") + redactedUrl(request.url),
                            std::make_exception_ptr(HttpProtocolException(QString::fromUtf8(error.what()))));
                    }
                } else {
                    body.append(*chunk);
                }
            }
            // A stream cut short shows up in finish(), since feed() alone cannot know that no more
            // input follows.
            if (inflater) {
                try {
                    inflater->finish();
                } catch (const CompressedFormatError &error) {
                    throw HttpClientException(
                        Kind::connectionError,
                        QStringLiteral("Compressed body ends early from ") + redactedUrl(request.url),
                        std::make_exception_ptr(HttpProtocolException(QString::fromUtf8(error.what()))));
                }
                // The body is now decoded, so its old encoding and length would mislead a reader
                // of the headers.
                head.headers.remove(QStringLiteral("content-encoding"));
                head.headers.remove(QStringLiteral("content-length"));
            }
            response.status = head.status;
            response.headers = head.headers;
            response.body = body;
            response.url = request.url;
            break;
        }
    } catch (...) {
        failure = failed(std::current_exception());
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return response;
}

} // namespace veltrin::http
