/*
 * Sorts exceptions into a few kinds of network failure, then turns a kind into a localized message
 * or a yes or no on whether the trouble may pass. networkFailureOf picks a reader by exception
 * type: fromClient, fromCore, or the status of a DAVException. fromClient looks into the cause,
 * since that often says more than the kind. No value means the error is not a network failure, and
 * callers must keep that apart from the kind unknown.
 */
#include "veltrin/http/network_failure.h"

#include "veltrin/core/core_method.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/error_text.h"

namespace veltrin::http {

namespace {

using K = NetworkFailureKind;

std::optional<NetworkFailure> fromTransportError(const std::exception &error) {
    if (dynamic_cast<const TlsException *>(&error))
        return NetworkFailure{K::tls, {}, {}};
    if (dynamic_cast<const HttpTimeoutException *>(&error))
        return NetworkFailure{K::timeout, {}, {}};
    if (const auto *socket = dynamic_cast<const SocketException *>(&error)) {
        // Only the start of the message tells a failed name lookup from other socket failures.
        // Whoever throws it must keep this wording, or the failure is shown as a plain connection
        // error.
        if (socket->message().startsWith(QStringLiteral("Failed host lookup")))
            return NetworkFailure{K::hostLookup, {}, {}};
        return NetworkFailure{K::connection, {}, {}};
    }
    if (dynamic_cast<const HttpProtocolException *>(&error))
        return NetworkFailure{K::connection, {}, {}};
    return std::nullopt;
}

std::optional<NetworkFailure> fromTransport(std::exception_ptr cause) {
    if (!cause)
        return std::nullopt;
    try {
        std::rethrow_exception(cause);
    } catch (const std::exception &error) {
        return fromTransportError(error);
    } catch (...) {
        return std::nullopt;
    }
}

// Prefers the exception's own message and falls back to the text of its cause; none when there is
// neither.
std::optional<QString> detailOf(const HttpClientException &e) {
    const QString message = e.message().trimmed();
    if (!message.isEmpty())
        return message;
    if (e.cause()) {
        try {
            std::rethrow_exception(e.cause());
        } catch (const std::exception &inner) {
            return QString::fromUtf8(inner.what());
        } catch (...) {
        }
    }
    return std::nullopt;
}

NetworkFailure fromClient(const HttpClientException &e) {
    using C = HttpClientException::Kind;
    switch (e.kind()) {
    case C::connectionTimeout:
    case C::sendTimeout:
    case C::receiveTimeout:
        return {K::timeout, {}, {}};
    case C::badCertificate:
        return {K::tls, {}, {}};
    case C::cancelled:
        return {K::cancelled, {}, {}};
    case C::badResponse:
        // A refused status without its response has no number to show, so it becomes unknown.
        if (const auto status = e.status())
            return {K::httpStatus, status, {}};
        return {K::unknown, {}, {}};
    case C::connectionError:
    case C::other:
        // The cause decides first: a connectionError over a SocketException "Failed host lookup:
        // ..." becomes hostLookup, and one over a TlsException becomes tls. Only without a
        // recognised cause does the kind itself count, with the detail kept.
        if (auto cause = fromTransport(e.cause()))
            return *cause;
        return {e.kind() == C::connectionError ? K::connection : K::unknown, {}, detailOf(e)};
    }
    return {K::unknown, {}, {}};
}

std::optional<NetworkFailure> fromCore(const CoreMethodException &e) {
    std::optional<QString> reason;
    std::optional<int> status;
    if (e.details() && e.details()->is_object()) {
        const Json &details = *e.details();
        if (auto it = details.find("reason"); it != details.end() && it->is_string())
            reason = QString::fromStdString(it->get<std::string>());
        if (auto it = details.find("statusCode"); it != details.end() && it->is_number_integer())
            status = int(it->get<qint64>());
    }
    // Without a "statusCode" the first word of the message is tried: "404 Not Found" gives 404,
    // while "connection refused" gives none.
    if (!status) {
        bool ok = false;
        const int first = e.message().section(QLatin1Char(' '), 0, 0).toInt(&ok);
        if (ok)
            status = first;
    }
    const QString code = e.code();
    if (code == QStringLiteral("request_bad_response") && status)
        return NetworkFailure{K::httpStatus, status, {}};
    // Other codes are not network failures. A request_bad_response without a status goes on and is
    // sorted by its reason, like request_error.
    if (code != QStringLiteral("request_bad_response") && code != QStringLiteral("request_error"))
        return std::nullopt;
    // A missing or unlisted reason stays unknown, and networkFailureMessage then shows the core's
    // message.
    K kind = K::unknown;
    if (reason == QStringLiteral("timeout"))
        kind = K::timeout;
    else if (reason == QStringLiteral("dns"))
        kind = K::hostLookup;
    else if (reason == QStringLiteral("tls"))
        kind = K::tls;
    else if (reason == QStringLiteral("connection"))
        kind = K::connection;
    return NetworkFailure{kind, {}, e.message()};
}

QString statusMessage(int status, const AppLocalizations &l) {
    if (status == 401 || status == 403 || status == 407)
        return l.networkAccessDeniedError(status);
    if (status == 404 || status == 410)
        return l.networkNotFoundError(status);
    if (status == 429)
        return l.networkRateLimitedError();
    if (status >= 500 && status <= 599)
        return l.networkServerError(status);
    return l.networkBadResponseError(status);
}

} // namespace

// Transport exceptions that were not wrapped in an HttpClientException, such as a bare
// SocketException, give none here; isTransientNetworkError tries them separately.
std::optional<NetworkFailure> networkFailureOf(const std::exception &error) {
    if (const auto *client = dynamic_cast<const HttpClientException *>(&error))
        return fromClient(*client);
    if (const auto *dav = dynamic_cast<const DAVException *>(&error)) {
        if (dav->status())
            return NetworkFailure{K::httpStatus, dav->status(), {}};
        // A WebDAV failure without a status had no answer from the server, so it counts as a
        // connection failure.
        return NetworkFailure{K::connection, {}, {}};
    }
    if (const auto *core = dynamic_cast<const CoreMethodException *>(&error))
        return fromCore(*core);
    return std::nullopt;
}

QString networkFailureMessage(const NetworkFailure &failure, const AppLocalizations &l) {
    switch (failure.kind) {
    case K::timeout:
        return l.networkTimeoutError();
    case K::hostLookup:
        return l.networkHostLookupError();
    case K::connection:
        return l.networkConnectionError();
    case K::tls:
        return l.networkTlsError();
    case K::httpStatus:
        // A missing status becomes 0, which fits no range in statusMessage and gives the general
        // bad-response text.
        return statusMessage(failure.status.value_or(0), l);
    case K::cancelled:
        return l.networkCancelledError();
    case K::unknown:
        // The detail is shown for this kind only; the others have fixed texts.
        if (failure.detail && !failure.detail->isEmpty())
            return l.networkRequestFailed(*failure.detail);
        return l.unknownNetworkError();
    }
    return l.unknownNetworkError();
}

std::optional<QString> networkErrorMessage(const std::exception &error, const AppLocalizations &localizations) {
    const std::optional<NetworkFailure> failure = networkFailureOf(error);
    if (!failure)
        return std::nullopt;
    return networkFailureMessage(*failure, localizations);
}

bool isTransientNetworkError(const std::exception &error) {
    std::optional<NetworkFailure> failure = networkFailureOf(error);
    // Transport exceptions may also arrive here bare, so they are sorted directly when
    // networkFailureOf knows nothing of them.
    if (!failure)
        failure = fromTransportError(error);
    if (!failure)
        return false;
    switch (failure->kind) {
    case K::timeout:
    case K::hostLookup:
    case K::connection:
        return true;
    case K::httpStatus: {
        const int status = failure->status.value_or(0);
        // So 503 and 429 may pass with time, while 404 will not. TLS, cancelled and unknown
        // failures take the default branch and are not transient.
        return status == 408 || status == 429 || status >= 500;
    }
    default:
        return false;
    }
}

// Unpacks a stored exception for the overload above; null, or something not derived from
// std::exception, is not transient.
bool isTransientNetworkError(std::exception_ptr error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isTransientNetworkError(e);
    } catch (...) {
        return false;
    }
}

// Until this has run, the network stage of the error texts lacks this rule. The lambda captures
// nothing, so it can be kept for as long as needed, and its empty result marks an error that is
// not a network failure.
void installNetworkErrorText() {
    l10n::setErrorTextRule(l10n::ErrorTextStage::network,
                           [](const std::exception &error, const AppLocalizations &localizations) {
                               return networkErrorMessage(error, localizations);
                           });
}

} // namespace veltrin::http
