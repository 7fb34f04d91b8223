#pragma once

// Network failures from every source (the HTTP clients, WebDAV, the core's
// own downloads) sorted into kinds, each with one localised message, and
// whether retrying may help.

#include <QString>
#include <exception>
#include <optional>

namespace veltrin {
class AppLocalizations;
}

namespace veltrin::http {

enum class NetworkFailureKind { timeout, hostLookup, connection, tls, httpStatus, cancelled, unknown };

struct NetworkFailure {
    NetworkFailureKind kind = NetworkFailureKind::unknown;
    std::optional<int> status;
    std::optional<QString> detail;
};

// The HTTP client's, WebDAV's and the core's request failures; nothing for
// any other failure (a bare socket, TLS or time-out failure included).
std::optional<NetworkFailure> networkFailureOf(const std::exception &error);

std::optional<QString> networkErrorMessage(const std::exception &error, const AppLocalizations &localizations);
QString networkFailureMessage(const NetworkFailure &failure, const AppLocalizations &localizations);

// True for time-outs, failed name lookups and connection failures, and for
// statuses 408, 429 and 500 and above.
bool isTransientNetworkError(const std::exception &error);
bool isTransientNetworkError(std::exception_ptr error);

// Makes userFacingErrorMessage show these messages (the network stage).
void installNetworkErrorText();

} // namespace veltrin::http
