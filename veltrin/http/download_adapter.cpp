/*
 * Runs HTTP requests over pooled HTTP/2 connections and falls back to another transport when
 * HTTP/2 is not supported for the request. The adapter normalises the headers and starts an
 * exchange; the caller awaits its head first, then its chunks until none is left. The inner HTTP/2
 * exchange suspends its coroutine while it has nothing to give, and connection events wake it
 * through the event queue. The outer exchange checks the body length and inflates gzip on the
 * HTTP/2 path only. A failure, once stored, is raised again by later chunk reads.
 */
#include "veltrin/http/download_adapter.h"

#include "veltrin/common/message_exception.h"
#include "veltrin/http/decompress.h"
#include "veltrin/http/http_errors.h"

#include <QPointer>
#include <coroutine>

namespace veltrin::http {

namespace {

// The coroutine an exchange has suspended, resumed through the event queue.
// The state outlives the exchange, so a resumption still queued after it is
// gone finds nothing to do.
struct ExchangeWait {
    // Holds one handle, so only one coroutine of an exchange may be suspended at a time; empty
    // when none is.
    std::coroutine_handle<> waiting;
};

// Holds the state by plain pointer: the exchange that owns it outlives its
// own suspended coroutines (and GCC 12 may destroy a temporary awaiter
// twice, which a counted pointer would not survive).
struct ExchangeWaitAwaiter {
    ExchangeWait *state;
    // Suspends without a test of its own, so the caller must check its state before awaiting and
    // again after waking.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
    void await_resume() const noexcept {}
};

// The returned function does nothing once `context` is destroyed. The resumption is queued, so the
// coroutine runs from the event loop and not inside the code that reported the event.
std::function<void()> wakerFor(const std::shared_ptr<ExchangeWait> &state, QObject *context) {
    QPointer<QObject> guarded(context);
    return [state, guarded] {
        if (!guarded)
            return;
        QMetaObject::invokeMethod(
            guarded.data(),
            [state] {
                // The handle is cleared before it is resumed: of two wake-ups queued in a row, the
                // second finds nothing, and a coroutine that suspends again during resume() can
                // store its new handle.
                if (std::coroutine_handle<> handle = std::exchange(state->waiting, {}))
                    handle.resume();
            },
            Qt::QueuedConnection);
    };
}

std::exception_ptr cancelledFailure() {
    return std::make_exception_ptr(
        HttpClientException(HttpClientException::Kind::cancelled, QStringLiteral("The request was cancelled")));
}

// What the client sees of a failed connection attempt.
std::exception_ptr clientFailureOf(std::exception_ptr failure, const QUrl &url) {
    using K = HttpClientException::Kind;
    // Rethrowing is the way to select by the type behind an exception_ptr. The original failure is
    // kept as the cause of the new one, and other types pass through unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const SocketException &e) {
        // The kind depends on the message text: a SocketException without "timed out" in it
        // becomes a plain connectionError.
        const K kind = e.message().contains(QStringLiteral("timed out")) ? K::connectionTimeout : K::connectionError;
        return std::make_exception_ptr(HttpClientException(
            kind, e.message() + QStringLiteral(" (") + redactedUrl(url) + QLatin1Char(')'), failure));
    } catch (const TlsException &e) {
        return std::make_exception_ptr(HttpClientException(
            K::connectionError, e.message() + QStringLiteral(" (") + redactedUrl(url) + QLatin1Char(')'), failure));
    } catch (...) {
        return failure;
    }
}

std::exception_ptr bodyFailure(const QUrl &url, const QString &text) {
    return std::make_exception_ptr(HttpClientException(
        HttpClientException::Kind::connectionError, text + QStringLiteral(" (") + redactedUrl(url) + QLatin1Char(')'),
        std::make_exception_ptr(HttpProtocolException(text))));
}

// One request as one stream of a pooled connection.
class H2StreamExchange final : public HttpExchange {
public:
    H2StreamExchange(std::shared_ptr<H2Pool> pool, HttpRequest request)
        : pool_(std::move(pool)), request_(std::move(request)), waker_(new QObject) {
        // Must be set before the callback is registered, since attached() passes notify_ to the
        // stream and calls it.
        notify_ = wakerFor(wait_, waker_);
        attempt_ = pool_->getConnection(request_);
        // The callback captures `this`, so it holds a weak pointer too and skips the call when the
        // exchange has been destroyed.
        std::weak_ptr<bool> alive = alive_;
        attempt_->whenSettled(waker_, [this, alive] {
            if (alive.lock())
                attached();
        });
    }

    ~H2StreamExchange() override {
        alive_.reset();
        // A wake-up may still be queued and shares this state; with the handle cleared it cannot
        // resume a coroutine of an exchange that is gone. This comes before cancelStream, in case
        // that call notifies.
        wait_->waiting = {};
        if (stream_ && connection_)
            connection_->cancelStream(stream_);
        waker_->deleteLater();
    }

    QCoro::Task<HttpResponseHead> head() override {
        while (true) {
            // Checked first, so an abort or a failed connection wins over a head that is already
            // there. The loop tests everything again after each wake-up, because a wake-up does
            // not say what changed.
            if (failure_)
                std::rethrow_exception(failure_);
            // Comes before the stream's own failure: a head that arrived is still delivered when
            // the stream broke afterwards.
            if (stream_ && stream_->headReady)
                co_return stream_->head;
            if (stream_ && stream_->failure)
                std::rethrow_exception(stream_->failure);
            ExchangeWaitAwaiter woken{wait_.get()};
            co_await woken;
        }
    }

    QCoro::Task<std::optional<QByteArray>> nextChunk() override {
        while (true) {
            if (failure_)
                std::rethrow_exception(failure_);
            if (!stream_)
                throw HttpClientException(HttpClientException::Kind::other, QStringLiteral("No answer head yet"));
            // Buffered chunks go out before the stream's failure or end is reported, so data
            // received ahead of either is not lost.
            if (!stream_->chunks.isEmpty()) {
                QByteArray chunk = stream_->chunks.takeFirst();
                // Reported when the reader takes the chunk, not when it arrives.
                connection_->consumed(stream_, chunk.size());
                co_return std::optional<QByteArray>(std::move(chunk));
            }
            if (stream_->failure)
                std::rethrow_exception(stream_->failure);
            if (stream_->ended)
                co_return std::nullopt;
            ExchangeWaitAwaiter woken{wait_.get()};
            co_await woken;
        }
    }

    void abort() override {
        if (failure_)
            return;
        // A body that has ended and been read to its last chunk is complete, so a late abort does
        // not turn it into a failure.
        if (stream_ && stream_->ended && stream_->chunks.isEmpty())
            return;
        // Stored before the wake-up, so that a suspended head() or nextChunk() finds it and raises
        // the cancellation.
        failure_ = cancelledFailure();
        if (stream_ && connection_)
            connection_->cancelStream(stream_);
        notify_();
    }

private:
    void attached() {
        // An abort came while the connection attempt was still running; no stream is opened for
        // it.
        if (failure_)
            return;
        if (attempt_->failure()) {
            failure_ = clientFailureOf(attempt_->failure(), request_.url);
        } else {
            connection_ = attempt_->connection();
            try {
                stream_ = connection_->openStream(request_, notify_);
            } catch (...) {
                // An exception from openStream is kept for head() to raise, as nothing awaits this
                // callback.
                failure_ = std::current_exception();
            }
        }
        attempt_.reset();
        notify_();
    }

    std::shared_ptr<H2Pool> pool_;
    HttpRequest request_;
    // The context of the queued wake-ups and of the settle callback; a raw pointer, released with
    // deleteLater() in the destructor.
    QObject *waker_;
    std::shared_ptr<ExchangeWait> wait_ = std::make_shared<ExchangeWait>();
    std::function<void()> notify_;
    // Serves only as a sign of life: the destructor resets it, and the weak copy in the callback
    // then fails to lock.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<H2Attempt> attempt_;
    std::shared_ptr<H2Connection> connection_;
    std::shared_ptr<H2StreamState> stream_;
    std::exception_ptr failure_;
};

// The adapter's exchange: HTTP/2 first; HTTP/1.1 when HTTP/2 is not
// supported for the request.
class AdapterExchange final : public HttpExchange {
public:
    AdapterExchange(std::shared_ptr<H2Transport> h2, std::shared_ptr<HttpTransport> http1, HttpRequest request)
        : http1_(std::move(http1)), request_(std::move(request)) {
        // The HTTP/2 attempt starts here, not at the first await of head().
        inner_ = h2->start(request_);
    }

    QCoro::Task<HttpResponseHead> head() override {
        // C++ does not allow co_await inside a catch handler, so the handler only sets a flag and
        // the fallback runs after it.
        bool notSupported = false;
        HttpResponseHead head;
        try {
            QCoro::Task<HttpResponseHead> pending = inner_->head();
            head = co_await pending;
        } catch (const H2NotSupportedException &) {
            notSupported = true;
        }
        if (notSupported) {
            // abort() reached only the HTTP/2 exchange, so without this test a cancelled request
            // would be sent again over the other transport.
            if (cancelled_)
                std::rethrow_exception(cancelledFailure());
            // The HTTP/1.1 transport answers as it does for any client
            // request: no length check and no gzip step here.
            fallback_ = true;
            // Replaces, and so destroys, the HTTP/2 exchange; from here abort() reaches the new
            // one.
            inner_ = http1_->start(request_);
            QCoro::Task<HttpResponseHead> pending = inner_->head();
            HttpResponseHead fallbackHead = co_await pending;
            co_return fallbackHead;
        }
        const ExpectedLength expected = expectedLengthOf(head.headers);
        // A HEAD answer may state the length of a body that it does not carry.
        checkLength_ = expected.present && request_.method != QStringLiteral("HEAD");
        expected_ = expected.length;
        const QStringList encodings = head.headers.values(QStringLiteral("content-encoding"));
        // Only a single value that is exactly gzip is inflated; "gzip, br" or two header lines
        // pass through still encoded. Both headers are removed because they describe the
        // compressed bytes, which the caller will not see; the length was read above, before the
        // removal.
        if (encodings.size() == 1 && encodings.first().trimmed().toLower() == QStringLiteral("gzip")) {
            head.headers.remove(QStringLiteral("content-encoding"));
            head.headers.remove(QStringLiteral("content-length"));
            inflater_ = std::make_unique<CappedInflater>(CappedInflater::Format::gzip, kDownloadLimit);
        }
        co_return head;
    }

    QCoro::Task<std::optional<QByteArray>> nextChunk() override {
        // fallback_, checkLength_ and inflater_ are all set by head(), so head() must have
        // finished before the first call.
        if (fallback_) {
            QCoro::Task<std::optional<QByteArray>> pending = inner_->nextChunk();
            std::optional<QByteArray> chunk = co_await pending;
            co_return chunk;
        }
        while (true) {
            if (failure_)
                std::rethrow_exception(failure_);
            QCoro::Task<std::optional<QByteArray>> pending = inner_->nextChunk();
            std::optional<QByteArray> raw = co_await pending;
            if (!raw) {
                // With 1000 bytes announced and 900 received, the body was cut short. A
                // Content-Length that is present but unusable fails here as well, even with an
                // empty body.
                if (checkLength_ && (!expected_ || received_ < *expected_))
                    fail(bodyFailure(request_.url, QStringLiteral("Connection closed while receiving data")));
                if (inflater_) {
                    try {
                        inflater_->finish();
                    } catch (const CompressedFormatError &error) {
                        fail(std::make_exception_ptr(HttpClientException(
                            HttpClientException::Kind::connectionError,
                            QStringLiteral("Compressed body ends early from ") + redactedUrl(request_.url),
                            std::make_exception_ptr(HttpProtocolException(QString::fromUtf8(error.what()))))));
                    }
                }
                co_return std::nullopt;
            }
            // Counts bytes as received, before inflating, since Content-Length covers the encoded
            // body.
            received_ += raw->size();
            if (checkLength_ && (!expected_ || received_ > *expected_))
                fail(bodyFailure(request_.url, QStringLiteral("Content-Length does not match the body")));
            if (!inflater_)
                co_return raw;
            QByteArray decoded;
            try {
                decoded = inflater_->feed(*raw);
            } catch (const OutputTooLarge &) {
                fail(std::make_exception_ptr(MessageException(downloadTooLargeText())));
            } catch (const CompressedFormatError &error) {
                fail(std::make_exception_ptr(HttpClientException(
                    HttpClientException::Kind::connectionError,
                    QStringLiteral("Undecodable compressed body from ") + redactedUrl(request_.url),
                    std::make_exception_ptr(HttpProtocolException(QString::fromUtf8(error.what()))))));
            }
            // A chunk can hold input that yields no output yet, such as part of the gzip header;
            // the loop then reads on instead of returning an empty chunk.
            if (!decoded.isEmpty())
                co_return std::optional<QByteArray>(std::move(decoded));
        }
    }

    void abort() override {
        // Set before the inner abort, so that a head() still waiting sees it before it would start
        // the fallback.
        cancelled_ = true;
        inner_->abort();
    }

private:
    // Ends the stream with `failure`: later chunks are dropped.
    [[noreturn]] void fail(std::exception_ptr failure) {
        // Stored before the inner abort, so the next nextChunk() raises this failure and not the
        // cancellation that the abort leaves in the inner exchange.
        failure_ = failure;
        inner_->abort();
        std::rethrow_exception(failure);
    }

    std::shared_ptr<HttpTransport> http1_;
    // Kept for the whole exchange: the fallback sends it a second time, and the error texts use
    // its URL.
    HttpRequest request_;
    std::unique_ptr<HttpExchange> inner_;
    bool fallback_ = false;
    bool cancelled_ = false;
    bool checkLength_ = false;
    std::optional<qint64> expected_;
    qint64 received_ = 0;
    std::unique_ptr<CappedInflater> inflater_;
    std::exception_ptr failure_;
};

// Works on UTF-16 units, so é becomes one question mark and an emoji outside the basic plane
// becomes two.
QString asciiText(const QString &text) {
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() >= 128)
            c = QLatin1Char('?');
    return out;
}

} // namespace

// Tells a missing header from an unusable one. "10" twice gives length 10; "10" and "12", or
// "abc", give present without a length, which the exchange treats as a failure once it checks the
// body.
ExpectedLength expectedLengthOf(const HttpHeaders &headers) {
    const QStringList values = headers.values(QStringLiteral("content-length"));
    ExpectedLength out;
    if (values.isEmpty())
        return out;
    out.present = true;
    std::optional<qint64> first;
    for (qsizetype i = 0; i < values.size(); ++i) {
        bool ok = false;
        const qint64 n = values[i].trimmed().toLongLong(&ok);
        const std::optional<qint64> parsed = ok ? std::optional<qint64>(n) : std::nullopt;
        if (i == 0)
            first = parsed;
        else if (parsed != first)
            return out;
    }
    out.length = first;
    return out;
}

H2Transport::H2Transport(std::shared_ptr<H2Pool> pool) : pool_(std::move(pool)) {}

std::unique_ptr<HttpExchange> H2Transport::start(const HttpRequest &request) {
    return std::make_unique<H2StreamExchange>(pool_, request);
}

DownloadAdapter::DownloadAdapter(CertificateDecision certificateDecision, ProxyDecision proxyDecision,
                                 std::shared_ptr<HttpTransport> http1, std::function<QString()> userAgent,
                                 H2PoolOptions options)
    : h2_(std::make_shared<H2Transport>(
          std::make_shared<H2Pool>(std::move(proxyDecision), std::move(certificateDecision), options))),
      http1_(std::move(http1)), userAgent_(std::move(userAgent)) {}

HttpHeaders DownloadAdapter::normalisedHeaders(const HttpHeaders &headers, const QString &userAgent) {
    HttpHeaders out;
    // An empty user agent adds no header here.
    if (!userAgent.isEmpty())
        out.set(QStringLiteral("user-agent"), asciiText(userAgent));
    out.set(QStringLiteral("accept-encoding"), QStringLiteral("gzip"));
    // Headers of the caller are set after the two defaults. Several values under one name are
    // joined, so a and b go out as "a, b".
    for (const auto &[name, values] : headers.grouped())
        out.set(name, asciiText(values.join(QStringLiteral(", "))));
    return out;
}

std::unique_ptr<HttpExchange> DownloadAdapter::start(const HttpRequest &request) {
    HttpRequest normalised = request;
    // The user agent is asked for at each start, so a changed value applies from the next request
    // on; without a callback it is empty.
    normalised.headers = normalisedHeaders(request.headers, userAgent_ ? userAgent_() : QString());
    return std::make_unique<AdapterExchange>(h2_, http1_, normalised);
}

} // namespace veltrin::http
