/*
 * Finds out what kind of network an address belongs to and returns it as an IpQuality.
 * lookupIpQuality checks the address and awaits querySource for each source, which fetches the
 * JSON and hands it to ipQualityFromIpInfo. Failures travel up as exceptions and are caught per
 * source, where statusOf reduces them to a status. A definite answer ends the lookup at once; an
 * inferred one is held until the sources are through, and only when neither came does the
 * collected list of failures go to the caller.
 */
#include "veltrin/http/ip_quality_lookup.h"

#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/http/http_client.h"
#include "veltrin/http/http_errors.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace veltrin::http {

namespace {

using Status = IpQualitySourceStatus;

// Carries a status from querySource and ipQualityFromIpInfo up to statusOf, which reads only that.
// The type is local to this file, so other callers of ipQualityFromIpInfo can catch it only as one
// of its base classes.
class SourceFailure : public std::runtime_error {
public:
    explicit SourceFailure(Status status) : std::runtime_error("ip quality source failed"), status(status) {}
    Status status;
};

// Only a JSON true counts: a missing key, the text "true" or the number 1 all give false.
bool flagOf(const Json &object, const char *key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Empty text counts as missing, so that the fallbacks in ipQualityFromIpInfo move on to their next
// field.
std::optional<QString> textOf(const Json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A missing or mistyped section becomes an empty object, so the readers above can be used on it
// without a check and find nothing.
Json objectOf(const Json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return Json::object();
    return *it;
}

// Matches the exact lower-case words; any other word gives none and leaves the type to the next
// field or to the name patterns. No word here gives mobile, which comes only from those patterns.
std::optional<IpType> declaredType(const std::optional<QString> &type) {
    if (!type)
        return std::nullopt;
    if (*type == QStringLiteral("isp"))
        return IpType::residential;
    if (*type == QStringLiteral("business") || *type == QStringLiteral("education") ||
        *type == QStringLiteral("government") || *type == QStringLiteral("banking"))
        return IpType::business;
    if (*type == QStringLiteral("hosting"))
        return IpType::hosting;
    return std::nullopt;
}

// Takes a number, or the first run of digits in a text: "AS64500 Example Net" gives 64500. Zero,
// and digits too large for 64 bits, give none.
std::optional<qint64> asnOf(const Json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer()) {
        const qint64 value = it->get<qint64>();
        return value == 0 ? std::nullopt : std::optional<qint64>(value);
    }
    if (it->is_string()) {
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        const auto match = digits.match(QString::fromStdString(it->get<std::string>()));
        if (!match.hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 value = match.captured(0).toLongLong(&ok);
        return ok && value != 0 ? std::optional<qint64>(value) : std::nullopt;
    }
    return std::nullopt;
}

// Rethrows the failure to sort it by type. `failure` must not be null, which the caller checks. A
// cancelled request has no status of its own and counts as failed.
Status statusOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SourceFailure &e) {
        return e.status;
    } catch (const HttpClientException &e) {
        using K = HttpClientException::Kind;
        if (e.kind() == K::connectionTimeout || e.kind() == K::sendTimeout || e.kind() == K::receiveTimeout)
            return Status::timeout;
        return Status::failed;
    } catch (...) {
        return Status::failed;
    }
}

QString failureText(const QList<IpQualityLookupException::Failure> &failures) {
    QStringList parts;
    for (const auto &[source, status] : failures)
        parts.append(enumName(source) + QLatin1Char('=') + enumName(status));
    return QStringLiteral("IP quality lookup failed: ") + parts.join(QStringLiteral(", "));
}

// The address, token and services are taken by value because the coroutine still holds them after
// it suspends; `client` is a reference and must outlive the task.
QCoro::Task<IpInfoAnswer> querySource(HttpClient &client, IpQualitySource source, QString ip, CancelToken cancel,
                                      IpQualityServices services) {
    QUrl url = services.ipInfo;
    url.setPath(QLatin1Char('/') + ip + QStringLiteral("/json"));
    RequestOptions options;
    options.timeout = std::chrono::seconds(8);
    // Every status is accepted so that a 429 comes back as a response and can be reported as
    // rateLimited; refused by the client, it would arrive as badResponse, which statusOf turns
    // into failed.
    options.validateStatus = [](int) { return true; };
    options.cancel = cancel;
    options.maxBytes = 1024 * 1024;
    QCoro::Task<HttpResponse> fetching = client.get(url, options);
    HttpResponse response = co_await fetching;
    if (response.status == 429)
        throw SourceFailure(Status::rateLimited);
    if (response.status != 200)
        throw SourceFailure(Status::failed);
    Json answer;
    try {
        answer = parseBoundedJson(response.body.toStdString());
    } catch (const std::exception &) {
        throw SourceFailure(Status::failed);
    }
    if (!answer.is_object())
        throw SourceFailure(Status::failed);
    Q_UNUSED(source);
    co_return ipQualityFromIpInfo(answer, ip);
}

} // namespace

// The base class is initialised before failures_, so failureText still sees the full list before
// it is moved away.
IpQualityLookupException::IpQualityLookupException(QList<Failure> failures, const QString &message)
    : std::runtime_error((message.isEmpty() ? failureText(failures) : message).toStdString()),
      failures_(std::move(failures)) {}

IpInfoAnswer ipQualityFromIpInfo(const Json &answer, const QString &ip) {
    // Checked before the address, so a bogon is reported as failed even when its "ip" is missing
    // or different.
    if (flagOf(answer, "bogon"))
        throw SourceFailure(Status::failed);
    // The texts must be equal; a missing "ip" is a mismatch too.
    if (textOf(answer, "ip") != ip)
        throw SourceFailure(Status::ipMismatch);
    const Json privacy = objectOf(answer, "privacy");
    const Json company = objectOf(answer, "company");
    const Json asn = objectOf(answer, "asn");
    const std::optional<QString> org = textOf(answer, "org");
    std::optional<QString> organization = textOf(company, "name");
    if (!organization)
        organization = textOf(asn, "name");
    // Last resort for the name: "AS64500 Example Net" becomes "Example Net", and text without such
    // a prefix is kept as it is.
    if (!organization && org) {
        static const QRegularExpression prefix(QStringLiteral("^AS\\d+\\s+"));
        QString stripped = *org;
        stripped.remove(prefix);
        organization = stripped;
    }
    std::optional<IpType> type = declaredType(textOf(company, "type"));
    if (!type)
        type = declaredType(textOf(asn, "type"));
    // The privacy flag outranks a declared type: a company of type "isp" with hosting set to true
    // ends as hosting.
    if (flagOf(privacy, "hosting") || type == IpType::hosting)
        type = IpType::hosting;
    // With no declared type, the organization and host name are searched for telling words. Most
    // words match anywhere in the text, while short ones such as "mts" or "lte" need word
    // boundaries so that they don't match inside longer words.
    if (!type) {
        QStringList names;
        if (organization)
            names.append(*organization);
        if (const auto host = textOf(answer, "hostname"))
            names.append(*host);
        const QString joined = names.join(QLatin1Char(' '));
        static const QRegularExpression hosting(
            QStringLiteral("host|cloud|server|data ?cent|vps|colo|cdn|amazon|aws|azure|microsoft|google|digitalocean|"
                           "linode|akamai|vultr|hetzner|ovh|contabo|scaleway|selectel|timeweb|leaseweb|oracle|alibaba|"
                           "tencent|netcup|ionos|hostinger|cloudflare"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression mobile(
            QStringLiteral("mobile|cellular|wireless|\\bmts\\b|megafon|beeline|tele2|vodafone|t-mobile|telefonica|yota|"
                           "kyivstar|lifecell|\\blte\\b|\\b[345]g\\b"),
            QRegularExpression::CaseInsensitiveOption);
        if (!joined.isEmpty()) {
            // Hosting is tried first, so a name that fits both patterns, such as "Mobile Cloud",
            // counts as hosting.
            if (hosting.match(joined).hasMatch())
                type = IpType::hosting;
            else if (mobile.match(joined).hasMatch())
                type = IpType::mobile;
        }
    }
    // The number may still stand at the front of "org" when the "asn" section has none.
    std::optional<qint64> number = asnOf(asn, "asn");
    if (!number)
        number = asnOf(answer, "org");
    // An answer is inferred only when neither a declared type nor a pattern settled it;
    // residential is then the default. A type found by the patterns therefore counts as definite
    // and ends the lookup.
    return IpInfoAnswer{!type.has_value(), IpQuality({.ip = ip,
                                                      .source = IpQualitySource::ipInfo,
                                                      .type = type.value_or(IpType::residential),
                                                      .organization = organization,
                                                      .asn = number,
                                                      .isProxy = flagOf(privacy, "proxy"),
                                                      .isVpn = flagOf(privacy, "vpn") || flagOf(privacy, "relay"),
                                                      .isTor = flagOf(privacy, "tor"),
                                                      .isAbuser = false})};
}

// The token shares its state with the caller's copy and is cancelled when the lookup ends with an
// answer or with its list of failures. Each lookup therefore needs a fresh token; one already
// cancelled can't be used again.
QCoro::Task<IpQuality> lookupIpQuality(HttpClient &client, QString ip, CancelToken cancel, IpQualityServices services) {
    static const QList<QList<IpQualitySource>> waves = {{IpQualitySource::ipInfo}};
    QHostAddress address;
    // The text goes into the URL path as given, so it has to be the bare address: surrounding
    // blanks, a "/" and an IPv6 scope as in "fe80::1%eth0" are refused even where setAddress would
    // take them.
    if (ip.trimmed() != ip || !address.setAddress(ip) || ip.contains(QLatin1Char('/')) || ip.contains(QLatin1Char('%')))
        throw IpQualityLookupException({{IpQualitySource::ipInfo, Status::failed}},
                                       QStringLiteral("Not an IP address"));
    QList<IpQualityLookupException::Failure> failures;
    std::optional<IpQuality> held;
    // The waves run one after another; the sources of a wave would run at
    // once, and this build's single wave has a single source.
    for (const QList<IpQualitySource> &wave : waves) {
        for (IpQualitySource source : wave) {
            std::exception_ptr failure;
            try {
                QCoro::Task<IpInfoAnswer> asking = querySource(client, source, ip, cancel, services);
                IpInfoAnswer answer = co_await asking;
                if (!answer.inferred) {
                    cancel.cancel();
                    co_return answer.quality;
                }
                // The first inferred answer stays; a later one does not replace it.
                if (!held)
                    held = answer.quality;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                failures.append({source, statusOf(failure)});
        }
    }
    cancel.cancel();
    if (held)
        co_return *held;
    // Reached only when each source failed, so the list has one entry per source, put in source
    // order whatever order they failed in.
    std::sort(failures.begin(), failures.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    throw IpQualityLookupException(failures);
}

} // namespace veltrin::http
