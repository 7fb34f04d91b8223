/*
 * Adapts an HTTP client to the backdrop's callback-style fetcher: a coroutine that nobody awaits
 * downloads the picture and hands done the body, or nullopt after a failure.
 */
#include "veltrin/app/backdrop_fetcher.h"

#include "veltrin/common/logger.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/request.h"

#include <utility>

namespace veltrin {

namespace {

// url is taken by value because the coroutine goes on after the fetcher has returned, when the
// caller's reference may be gone.
QCoro::Task<void> fetchBackdrop(http::HttpClient *client, QUrl url, qint64 maxBytes,
                                std::function<void(std::optional<QByteArray>)> done) {
    std::optional<QByteArray> body;
    try {
        http::RequestOptions options;
        options.maxBytes = maxBytes;
        QCoro::Task<http::HttpResponse> fetching = client->get(url, std::move(options));
        http::HttpResponse response = co_await fetching;
        body = std::move(response.body);
    } catch (...) {
        commonPrint().log(QStringLiteral("backdrop ") + http::redactedUrl(url) + QStringLiteral(" unavailable: ") +
                              compactError(std::current_exception()),
                          LogLevel::warning);
    }
    // Stands outside the try, so both outcomes reach it once and an exception from the callback is
    // not logged as a failed download.
    done(std::move(body));
}

} // namespace

glass::PageBackdrop::Fetcher backdropFetcher(http::HttpClient &client) {
    return [client = &client](const QUrl &url, qint64 maxBytes, std::function<void(std::optional<QByteArray>)> done) {
        fetchBackdrop(client, url, maxBytes, std::move(done));
    };
}

void installBackdropFetcher() { glass::PageBackdrop::setFetcher(backdropFetcher(http::request().defaultClient())); }

} // namespace veltrin
