#pragma once

// The application's client of the helper service: is the helper installed
// beside this application ready to start our core (`readiness`), start a
// core for a pipe and session (`start`), stop that session's core (`stop`).
// The helper's port comes only from the port file the helper publishes as
// root; without a trusted file the helper is unavailable (no default port:
// any local process could listen there and pose as the helper). Every
// failure of start and stop is a HelperException with a stable code.
#include "veltrin/common/enum_support.h"
#include "veltrin/common/json.h"
#include "veltrin/common/message_exception.h"

#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <sys/types.h>

namespace veltrin {

// What the helper client reports about the helper service.
VELTRIN_ENUM(HelperReadiness, ready, notReady, manifestMissing, coreMismatch)

struct HelperStartResponse {
    QString sessionId;
    qint64 pid = 0;
    bool operator==(const HelperStartResponse &) const = default;
};

struct HelperStopResponse {
    bool stopped = false;
    bool operator==(const HelperStopResponse &) const = default;
};

class HelperException : public std::exception, public UserErrorText {
public:
    HelperException(QString code, QString message, std::optional<Json> details = std::nullopt);

    const QString &code() const { return code_; }
    const QString &message() const { return message_; }
    // Any JSON value, or absent.
    const std::optional<Json> &details() const { return details_; }

    // "HelperException(code, message, details)", absent details as null.
    QString toString() const;
    const char *what() const noexcept override { return what_.constData(); }
    // The helper's message.
    QString userText() const override { return message_.trimmed(); }

private:
    QString code_;
    QString message_;
    std::optional<Json> details_;
    QByteArray what_;
};

// The record of the core digest shipped beside the application:
// manifest.json next to the executable, {"coreSha256": 64 lowercase hex}.
class CoreManifest {
public:
    static QString defaultPath();
    // The digest, or absent for a missing, unreadable or malformed file.
    static std::optional<QString> readCoreSha256(const QString &path = defaultPath());
};

// The directory of the helper's port file: /run/<service name>.
QString defaultHelperRuntimeDirectory();

// The port published in `directory`/port, trusted only when the directory
// and the file belong to `trustedOwner` (root) and nobody else may write
// them; absent for anything else.
std::optional<quint16> readPublishedHelperPort(const QString &directory, uid_t trustedOwner = 0);

struct HelperClientOptions {
    // The helper's port; absent: the helper has not published one.
    std::function<std::optional<quint16>()> publishedPort;
    // The helper executable the ping answer must name.
    std::function<QString()> helperPath;
    // The shipped core's digest (CoreManifest::readCoreSha256).
    std::function<std::optional<QString>()> readCoreSha256;
    // The account the helper runs as (root): a listener of any other
    // account on the published port is not the helper.
    uid_t helperUid = 0;
    std::chrono::milliseconds connectTimeout{300};
    std::chrono::milliseconds pingTimeout{2000};
    std::chrono::milliseconds startTimeout{15000};
    std::chrono::milliseconds stopTimeout{6000};
};

class HelperClient {
public:
    // Options left empty take the application's defaults.
    explicit HelperClient(HelperClientOptions options = {});

    // Never fails: problems are warnings (when `logFailure`) and notReady.
    // A `timeout` bounds the whole ping; below 1 microsecond it yields
    // notReady without a request.
    QCoro::Task<HelperReadiness> readiness(std::optional<std::chrono::microseconds> timeout = std::nullopt,
                                           bool logFailure = true);
    // `address`: where the core finds the application's pipe. Raises
    // HelperException.
    QCoro::Task<HelperStartResponse> start(QString address, QString sessionId);
    QCoro::Task<HelperStopResponse> stop(QString sessionId);

private:
    quint16 publishedPortOrFail() const;
    QString readCoreSha256Once();
    QCoro::Task<HelperReadiness> ping(std::optional<std::chrono::microseconds> timeout, bool logFailure);

    HelperClientOptions options_;
    std::optional<QString> cachedCoreSha256_;
};

// The process-wide client, made on first use.
HelperClient &helperClient();

} // namespace veltrin
