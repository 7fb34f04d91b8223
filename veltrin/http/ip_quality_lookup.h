#pragma once

// What kind of network an IP address belongs to, asked of the IP-information
// service (one JSON document per address at "/<ip>/json"). The lookup asks
// its sources in waves and takes the first definite answer; an answer whose
// type had to be guessed is kept and used only when no definite one comes.
// This build has one wave with one source, ipInfo.

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/http/http_types.h"
#include "veltrin/payloads/ip_quality.h"

#include <QList>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace veltrin::http {

class HttpClient;

// Every source failed: one (source, status) per source, in source order.
class IpQualityLookupException : public std::runtime_error {
public:
    using Failure = std::pair<IpQualitySource, IpQualitySourceStatus>;
    explicit IpQualityLookupException(QList<Failure> failures, const QString &message = {});
    const QList<Failure> &failures() const { return failures_; }

private:
    QList<Failure> failures_;
};

struct IpInfoAnswer {
    bool inferred = false;
    IpQuality quality;
};

// Parses an ipInfo answer for `ip`; fails with IpQualityLookupException
// (failed for a bogon, ipMismatch for another address).
IpInfoAnswer ipQualityFromIpInfo(const Json &answer, const QString &ip);

// The service's address per source; the host is a setting (tests point it
// at a local server).
struct IpQualityServices {
    QUrl ipInfo{QStringLiteral("https://ipinfo.io")};
};

// `ip` must parse as an IPv4 or IPv6 address: anything else fails at once
// (failed) and is never put into a URL.
QCoro::Task<IpQuality> lookupIpQuality(HttpClient &client, QString ip, CancelToken cancel,
                                       IpQualityServices services = {});

} // namespace veltrin::http
