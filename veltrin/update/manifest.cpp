/*
 * Fetches a signed update manifest over https, checks it and turns it into a release record.
 * fetchManifestUpdate drives the path: the document is fetched under one deadline, handed to
 * verifyUpdateManifest, and the resulting record is compared with the running version. The
 * signature is not checked over the JSON itself but over a text that updateManifestMessage
 * rebuilds from the version, asset names and checksums, so that layout must match the signing side
 * byte for byte. Refusals leave through rejectManifest, and checksums enter the trust record only
 * once the signature has verified.
 */
#include "veltrin/update/manifest.h"

#include "veltrin/common/json_limits.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/desktop/version_text.h"
#include "veltrin/http/http_client.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/update/update_errors.h"
#include "veltrin/update/update_text.h"

#include <QMap>
#include <QTimer>
#include <memory>

namespace veltrin {

using updatetext::anchored;
using updatetext::memberOf;
using updatetext::stringOf;
using updatetext::valueText;

namespace {

// The static is built on the first call and shared by later ones; the other pattern functions work
// the same way.
const QRegularExpression &stableVersionPattern() {
    static const QRegularExpression p = anchored(QStringLiteral("v[0-9]+\\.[0-9]+\\.[0-9]+"));
    return p;
}
const QRegularExpression &prereleaseVersionPattern() {
    static const QRegularExpression p = anchored(QStringLiteral("v[0-9]+\\.[0-9]+\\.[0-9]+-pre\\.[0-9]+"));
    return p;
}
// The optional "v" stands outside group 1, so captured(1) of "v1.2.3-pre.4" is "1.2.3-pre.4".
const QRegularExpression &minVersionPattern() {
    static const QRegularExpression p = anchored(QStringLiteral("v?([0-9]+\\.[0-9]+\\.[0-9]+(-pre\\.[0-9]+)?)"));
    return p;
}
// No space or line break is allowed, since those separate the fields and lines of the signed
// message.
const QRegularExpression &assetNamePattern() {
    static const QRegularExpression p = anchored(QStringLiteral("[A-Za-z0-9._+-]+"));
    return p;
}
const QRegularExpression &sha256Pattern() {
    static const QRegularExpression p = anchored(QStringLiteral("[0-9a-fA-F]{64}"));
    return p;
}

// Callers rely on this not returning: they dereference optionals such as *version right after the
// check that calls it.
[[noreturn]] void rejectManifest(const QString &text) { throw UpdateManifestException(text); }

// The status of an answer on the manifest road: every one is accepted, the
// fetch decides.
bool anyStatus(int) { return true; }

} // namespace

// An empty asset list is accepted and gives just the domain and version lines.
QByteArray updateManifestMessage(const QString &version, const QList<std::pair<QString, QString>> &assets) {
    if (!stableVersionPattern().match(version).hasMatch() && !prereleaseVersionPattern().match(version).hasMatch())
        throw UpdateManifestFormatError(QStringLiteral("malformed version"), version);
    QMap<QString, QString> lines; // ordered by name in code-unit order
    for (const auto &[name, checksum] : assets) {
        if (!assetNamePattern().match(name).hasMatch())
            throw UpdateManifestFormatError(QStringLiteral("malformed asset name"), name);
        if (!sha256Pattern().match(checksum).hasMatch())
            throw UpdateManifestFormatError(QStringLiteral("malformed sha256"), checksum);
        // QMap::insert would silently replace the earlier checksum, and the signed text would then
        // cover one entry while the document lists two.
        if (lines.contains(name))
            throw UpdateManifestFormatError(QStringLiteral("duplicate asset"), name);
        lines.insert(name, checksum.toLower());
    }
    // For "v1.2.3" with assets b and a, the lines are the domain, "v1.2.3", a with its digest,
    // then b with its digest, whatever order the document used.
    QString text = QString::fromLatin1(kUpdateManifestDomain) + QLatin1Char('\n') + version + QLatin1Char('\n');
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        text += it.key() + QLatin1Char(' ') + it.value() + QLatin1Char('\n');
    return text.toUtf8();
}

QCoro::Task<Json> verifyUpdateManifest(Json document, bool prerelease, ManifestVerification verification) {
    if (!document.is_object())
        rejectManifest(QStringLiteral("not a JSON object"));
    const Json &versionValue = memberOf(document, "version");
    const std::optional<QString> version = stringOf(versionValue);
    const bool stable = version && stableVersionPattern().match(*version).hasMatch();
    const bool pre = version && prereleaseVersionPattern().match(*version).hasMatch();
    if (!stable && !pre)
        rejectManifest(QStringLiteral("malformed version ") + valueText(versionValue));
    // The match must be exact both ways: a stable version is refused when prerelease is true, just
    // as "v1.2.3-pre.1" is when it is false.
    if (pre != prerelease)
        rejectManifest(*version + QStringLiteral(" is for the other channel"));
    const Json &assets = memberOf(document, "assets");
    if (!assets.is_array())
        rejectManifest(QStringLiteral("no asset list"));

    QByteArray message;
    QStringList checksums;
    // Names, digests and duplicates are checked while the message is built; the handler turns a
    // format error into the manifest refusal that callers expect.
    try {
        QList<std::pair<QString, QString>> pairs;
        for (const Json &asset : assets) {
            const std::optional<QString> name = stringOf(memberOf(asset, "name"));
            const std::optional<QString> sha256 = stringOf(memberOf(asset, "sha256"));
            if (!asset.is_object() || !name || !sha256)
                throw UpdateManifestFormatError(QStringLiteral("malformed asset"), std::nullopt);
            pairs.append({*name, *sha256});
            checksums.append(sha256->toLower());
        }
        message = updateManifestMessage(*version, pairs);
    } catch (const UpdateManifestFormatError &error) {
        rejectManifest(error.message() + QLatin1Char(' ') + error.value().value_or(QString()));
    }

    const std::optional<QString> signature = stringOf(memberOf(document, "signature"));
    bool verified = false;
    // A missing or non-string signature leaves verified false and ends in the same refusal as a
    // wrong one.
    if (signature) {
        QCoro::Task<bool> checking = verifyUpdateManifestSignature(message, *signature, verification.keys);
        verified = co_await checking;
    }
    if (!verified)
        rejectManifest(QStringLiteral("bad signature"));
    // A null trust skips the recording. This happens before fetchManifestUpdate compares versions,
    // so the digests are also remembered for a manifest that turns out not to be newer.
    if (verification.trust)
        verification.trust->remember(checksums);

    // The record is built afresh, so other members of the document do not reach the caller.
    Json record = Json::object();
    record["version"] = version->toStdString();
    // An absent or malformed minVersion is left out rather than refused; " v1.4.0 " is stored as
    // "1.4.0".
    if (const std::optional<QString> minVersion = stringOf(memberOf(document, "minVersion"))) {
        const QRegularExpressionMatch match = minVersionPattern().match(minVersion->trimmed());
        if (match.hasMatch())
            record["minVersion"] = match.captured(1).toStdString();
    }
    Json list = Json::array();
    for (const Json &asset : assets)
        list.push_back(Json{
            {"name", memberOf(asset, "name")}, {"url", memberOf(asset, "url")}, {"sha256", memberOf(asset, "sha256")}});
    record["assets"] = list;
    co_return record;
}

namespace {

// One time limit for a whole redirect chain, started on construction. The timer's callback holds
// this object's address, so the object must stay where it was created.
struct ManifestDeadline {
    explicit ManifestDeadline(std::chrono::milliseconds limit) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Set before cancelling, so that a fetch woken by the cancellation already sees that
            // the deadline caused it.
            expired = true;
            token.cancel();
        });
        timer.start(limit);
    }
    QTimer timer;
    http::CancelToken token;
    bool expired = false;
};

// The document at `url`, following redirects by hand so that every address
// of the chain is checked.
QCoro::Task<Json> fetchManifestDocument(http::HttpClient &client, QUrl url, ManifestFetchLimits limits) {
    auto deadline = std::make_shared<ManifestDeadline>(limits.deadline);
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        if (current.scheme().toLower() != QStringLiteral("https"))
            rejectManifest(QStringLiteral("not https: ") + http::redactedUrl(current));
        http::RequestOptions options;
        // Redirects are not left to the client, and anyStatus lets a 3xx answer arrive as a
        // response, so the loop can check the next address itself.
        options.maxRedirects = 0;
        options.validateStatus = anyStatus;
        options.maxBytes = limits.maxBytes;
        options.strictTls = true;
        // This limit starts anew with each request; the shared token is what bounds the chain as a
        // whole.
        options.timeout = limits.deadline;
        options.cancel = deadline->token;
        http::HttpResponse response;
        std::exception_ptr failure;
        try {
            QCoro::Task<http::HttpResponse> running = client.get(current, options);
            response = co_await running;
        } catch (const MessageException &) {
            // The client's size cap, announced or while streaming.
            rejectManifest(QStringLiteral("too large"));
        } catch (const http::HttpClientException &error) {
            // The deadline shows up here as a cancelled request, and expired tells it apart from
            // other failures, which are kept and rethrown unchanged below.
            if (deadline->expired || error.kind() == http::HttpClientException::Kind::receiveTimeout)
                rejectManifest(QStringLiteral("timed out"));
            failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);
        if (response.status == 200) {
            // The decoded text serves only as a check that the body is valid UTF-8; the parser
            // gets the original bytes.
            const std::optional<QString> text = strictUtf8(response.body);
            if (!text)
                rejectManifest(QStringLiteral("not JSON"));
            try {
                co_return parseBoundedJson(response.body.toStdString());
            } catch (const std::exception &) {
                rejectManifest(QStringLiteral("not JSON"));
            }
        }
        const QStringList locations = response.headers.values(QStringLiteral("location"));
        if (locations.size() > 1)
            throw http::HttpClientException(http::HttpClientException::Kind::badResponse,
                                            QStringLiteral("More than one location header from ") +
                                                http::redactedUrl(current));
        // Success statuses other than 200 are refused here too, as is a 3xx answer without a
        // location, for example "HTTP 304".
        if (response.status < 300 || response.status > 399 || locations.isEmpty())
            rejectManifest(QStringLiteral("HTTP ") + QString::number(response.status));
        // With a limit of 5, the sixth request may still answer 200, but another redirect from it
        // is refused.
        if (redirects >= limits.maxRedirects)
            rejectManifest(QStringLiteral("too many redirects"));
        // A relative location is resolved against the current address: "next.json" seen from
        // /a/b.json becomes /a/next.json. The scheme check at the top of the loop then applies to
        // the result.
        current = current.resolved(QUrl(locations.first().trimmed()));
    }
}

} // namespace

// The client is held by reference across the awaits, so it must outlive the returned task.
QCoro::Task<Json> fetchManifestUpdate(http::HttpClient &client, QUrl url, QString runningVersion, bool prerelease,
                                      ManifestVerification verification, ManifestFetchLimits limits) {
    QCoro::Task<Json> fetching = fetchManifestDocument(client, url, limits);
    Json document = co_await fetching;
    QCoro::Task<Json> verifying = verifyUpdateManifest(std::move(document), prerelease, verification);
    Json record = co_await verifying;
    const QString version = QString::fromStdString(record["version"].get<std::string>());
    // mid(1) drops the "v" that verification guaranteed, to match runningVersion. An equal version
    // compares as 0 and also gives null.
    if (compareVersions(version.mid(1), runningVersion) <= 0)
        co_return Json();
    record["tag_name"] = version.toStdString();
    record["_isManifest"] = true;
    bool required = false;
    // Running 1.2.0 with minVersion 1.3.0 makes the update required; running 1.3.0 itself does
    // not.
    if (record.contains("minVersion"))
        required = compareVersions(runningVersion, QString::fromStdString(record["minVersion"].get<std::string>())) < 0;
    record["_required"] = required;
    co_return record;
}

} // namespace veltrin
