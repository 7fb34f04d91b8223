/*
 * Finds a helper's published port, asks over loopback HTTP whether the helper is ready, and starts
 * or stops a Core session through it. Each request takes the port from `options_` again, while the
 * manifest digest is kept once it has been read. Start and stop check the session ID, send a JSON
 * POST, validate the answer and pass any failure through one function that gives it its code. A
 * readiness check runs the same transport but ends in an enum value, with failures going to the
 * log. The transport is told which account must own the other end of the connection.
 */
#include "veltrin/helper_client/helper_client.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/constants.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/helper_client/loopback_http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

VELTRIN_ENUM_TABLE(HelperReadiness)

namespace {

// Kept in lower case because the answer reader stores header names lower-cased and `headerValues`
// compares them exactly.
constexpr auto kProtocolHeader = "x-orbelith-helper-protocol";
// Compared as text, so an answer saying "08" would not match.
constexpr auto kProtocolVersion = "8";
constexpr qsizetype kMaxManifestBytes = 64 * 1024;

// A JSON string comes back without its quotes, anything else as JSON text: "busy" gives busy,
// while {"a":1} stays {"a":1}.
QString jsonText(const Json &value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// Start and stop call this inside their try block, before the port is looked up, so a bad ID costs
// no connection and its code reaches the caller unchanged. 32 hexadecimal digits of 4 bits each
// make the 128 bits.
void requireSessionId(const QString &sessionId) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    if (!pattern.match(sessionId).hasMatch())
        throw HelperException(QStringLiteral("invalidSessionId"),
                              QStringLiteral("Core session ID must be 128-bit lowercase hexadecimal"));
}

// A body read as a JSON object; none when it is not one.
std::optional<Json> objectOfBody(const QByteArray &body) {
    // Valid JSON that is not an object, such as [1], also gives none, so callers can look up
    // members without checking the type again.
    Json value = parseBoundedJson(std::string_view(body.constData(), size_t(body.size())), false);
    if (!value.is_object())
        return std::nullopt;
    return value;
}

// Keeps the body as one JSON string even when it is JSON itself. Decoding first turns malformed
// UTF-8 into replacement characters, so the stored text is well-formed.
Json bodyDetails(const QByteArray &body) { return Json(QString::fromUtf8(body).toStdString()); }

// The answer object of start and stop: status 200 with a JSON object.
Json responseMap(const LoopbackHttpResponse &answer, const QString &operation) {
    // Stricter than the transport, which accepts any status from 200 to 299: a 202 or 204 gets
    // through there and is refused here.
    if (answer.status != 200)
        throw HelperException(QStringLiteral("unexpectedStatus"),
                              QStringLiteral("Helper %1 returned HTTP %2").arg(operation).arg(answer.status),
                              bodyDetails(answer.body));
    std::optional<Json> object = objectOfBody(answer.body);
    if (!object)
        throw HelperException(QStringLiteral("invalidResponse"),
                              QStringLiteral("Helper returned an invalid %1 response").arg(operation),
                              bodyDetails(answer.body));
    return *object;
}

// A POST of a JSON object (start, stop).
LoopbackHttpRequest jsonPost(const QByteArray &target, const Json &body, std::chrono::milliseconds connectTimeout,
                             std::chrono::milliseconds receiveTimeout) {
    // Sets neither `serverUid` nor an overall deadline. Start and stop must add the account
    // themselves, and the two timeouts are their only time limits.
    LoopbackHttpRequest request;
    request.method = "POST";
    request.target = target;
    request.body = QByteArray::fromStdString(body.dump());
    request.contentType = "application/json";
    request.connectTimeout = connectTimeout;
    request.receiveTimeout = receiveTimeout;
    return request;
}

bool hasText(const Json &object, const char *key, const QString &expected) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && QString::fromStdString(it->get<std::string>()) == expected;
}

// A missing member and one of another type look the same to the caller: both are absent.
std::optional<QString> textMember(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Start and stop failures in the order that decides their code.
HelperException helperFailureOf(std::exception_ptr failure, const QString &operation, bool isStop) {
    // A stored exception can be told apart only by throwing it again. HelperException has to be
    // caught before std::exception, its base class, or its own code would be replaced by
    // transportError.
    try {
        std::rethrow_exception(failure);
    } catch (const HelperException &e) {
        return e;
    } catch (const LoopbackHttpError &e) {
        // An answer is attached when the transport refused its HTTP status; failures to connect or
        // to read in time carry none and fall through to transportError.
        if (const auto &answer = e.response()) {
            const std::optional<Json> object = objectOfBody(answer->body);
            // For a refused stop the reason itself becomes the code, ahead of the general form
            // below. A 409 with {"reason":"busy","code":"x","message":"y"} gives code busy when
            // stopping but x when starting.
            if (isStop && answer->status == 409 && object) {
                if (const auto reason = textMember(*object, "reason"))
                    return HelperException(*reason, QStringLiteral("Helper refused to stop the requested Core session"),
                                           *object);
            }
            if (object) {
                const auto code = textMember(*object, "code");
                const auto message = textMember(*object, "message");
                // Both members are needed: a body with a code but no message ends as
                // transportError.
                if (code && message) {
                    // Absent details stay absent, while an explicit JSON null is kept as a value;
                    // `toString` prints null for both.
                    std::optional<Json> details;
                    if (const auto it = object->find("details"); it != object->end())
                        details = *it;
                    return HelperException(*code, *message, details);
                }
            }
        }
        // Also reached by an HTTP error whose body has no usable members, such as a plain-text
        // 500. The details then hold the transport's message, not the body.
        return HelperException(QStringLiteral("transportError"),
                               QStringLiteral("Helper %1 request failed").arg(operation),
                               Json(e.message().toStdString()));
    } catch (const std::exception &e) {
        return HelperException(QStringLiteral("transportError"),
                               QStringLiteral("Unable to %1 Core through Helper").arg(operation),
                               Json(compactError(e).toStdString()));
    } catch (...) {
        return HelperException(QStringLiteral("transportError"),
                               QStringLiteral("Unable to %1 Core through Helper").arg(operation),
                               Json("unknown error"));
    }
}

// Text for the log line of a failed ping. A HelperException is written with its code, so an
// unpublished port shows up as helperUnavailable.
QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HelperException &e) {
        return e.toString();
    } catch (const LoopbackHttpError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return compactError(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Linux paths: the same file after removing "." parts and doubled slashes.
bool sameExecutablePath(const QString &a, const QString &b) { return QDir::cleanPath(a) == QDir::cleanPath(b); }

} // namespace

// ------------------------------------------------------------- exception

HelperException::HelperException(QString code, QString message, std::optional<Json> details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
    // `what()` is noexcept and hands out a pointer, so the UTF-8 text is built here and lives as
    // long as the exception. The three members above must already be set.
    what_ = toString().toUtf8();
}

QString HelperException::toString() const {
    // One `arg` call with all three values replaces them in a single pass, so a "%3" inside the
    // message stays as it is.
    return QStringLiteral("HelperException(%1, %2, %3)")
        .arg(code_, message_, details_ ? jsonText(*details_) : QStringLiteral("null"));
}

// -------------------------------------------------------------- manifest

QString CoreManifest::defaultPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/manifest.json");
}

// Every failure gives the same absent result, which a ping reports as manifestMissing.
std::optional<QString> CoreManifest::readCoreSha256(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than the limit tells a file of exactly 65536 bytes, which passes,
    // from a longer one, without reading the rest of it.
    const QByteArray bytes = file.read(kMaxManifestBytes + 1);
    if (bytes.size() > kMaxManifestBytes)
        return std::nullopt;
    const std::optional<Json> object = objectOfBody(bytes);
    if (!object)
        return std::nullopt;
    const std::optional<QString> digest = textMember(*object, "coreSha256");
    // 64 digits of 4 bits make a 256-bit digest. Upper-case digits do not match, so a manifest
    // written with them counts as malformed.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    if (!digest || !pattern.match(*digest).hasMatch())
        return std::nullopt;
    return digest;
}

// ------------------------------------------------------------- port file

QString defaultHelperRuntimeDirectory() { return QFileInfo(helperPortFilePath()).path(); }

// Checks the directory, then the opened file, then the text, and gives up at the first thing that
// does not fit. The caller learns only that there is no port, not why.
std::optional<quint16> readPublishedHelperPort(const QString &directory, uid_t trustedOwner) {
    const QByteArray dir = QFile::encodeName(directory);
    struct stat dirStat {};
    // `lstat` describes a symbolic link itself, so a link in place of the directory fails the
    // directory test. The octal mask 022 covers group and other write: mode 0755 leaves 0 and
    // passes, 0775 leaves 020 and is refused.
    if (::lstat(dir.constData(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode) || dirStat.st_uid != trustedOwner ||
        (dirStat.st_mode & 022) != 0)
        return std::nullopt;
    const QByteArray file = dir + "/port";
    // O_NOFOLLOW makes the open fail when `port` is a symbolic link, and O_NONBLOCK keeps it from
    // hanging when `port` is a FIFO without a writer.
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    char text[16] = {};
    ssize_t length = -1;
    // `fstat` looks at the file already open, so replacing the path between check and read changes
    // nothing. If a check fails, `length` stays -1 and the descriptor is still closed below.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == trustedOwner && (st.st_mode & 022) == 0)
        length = ::read(fd, text, sizeof text);
    ::close(fd);
    // A full buffer could mean that more text follows, so it is refused; the longest valid
    // content, "65535" with a newline, takes 6 bytes.
    if (length <= 0 || length >= ssize_t(sizeof text))
        return std::nullopt;
    QByteArray value(text, length);
    // One newline is allowed. "8080" followed by two keeps the second, which then fails the digit
    // test.
    if (value.endsWith('\n'))
        value.chop(1);
    if (value.isEmpty() || value.size() > 5)
        return std::nullopt;
    // `toInt` alone would also take a sign or surrounding spaces, such as "+80". With at most five
    // digits the value cannot exceed 99999, so it fits an int before the range check.
    for (char c : value)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int port = value.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

// ---------------------------------------------------------------- client

HelperClient::HelperClient(HelperClientOptions options) : options_(std::move(options)) {
    // Later calls use these three functions without testing them, and calling an empty
    // std::function throws. The defaults run at each use, so a port published after construction
    // is still found.
    if (!options_.publishedPort)
        options_.publishedPort = [] { return readPublishedHelperPort(defaultHelperRuntimeDirectory()); };
    if (!options_.helperPath)
        options_.helperPath = [] { return appPath().helperPath(); };
    if (!options_.readCoreSha256)
        options_.readCoreSha256 = [] { return CoreManifest::readCoreSha256(); };
}

quint16 HelperClient::publishedPortOrFail() const {
    // Start and stop pass this exception on with its code; a ping logs it and answers notReady.
    const std::optional<quint16> port = options_.publishedPort();
    if (!port)
        throw HelperException(QStringLiteral("helperUnavailable"),
                              QStringLiteral("The Helper has not published its port"));
    return *port;
}

// Only a digest that was found is cached. A missing manifest is looked for again at the next ping,
// while one replaced after a successful read goes unnoticed by this client.
QString HelperClient::readCoreSha256Once() {
    if (cachedCoreSha256_) {
        QString cached = *cachedCoreSha256_;
        return cached;
    }
    QString digest;
    try {
        digest = options_.readCoreSha256().value_or(QString());
    } catch (...) {
        // A reader that throws counts as an absent digest, so the ping answers manifestMissing
        // instead of notReady.
        digest.clear();
    }
    if (!digest.isEmpty())
        cachedCoreSha256_ = digest;
    return digest;
}

QCoro::Task<HelperReadiness> HelperClient::readiness(std::optional<std::chrono::microseconds> timeout,
                                                     bool logFailure) {
    if (timeout && *timeout < std::chrono::microseconds(1))
        co_return HelperReadiness::notReady;
    auto pinging = ping(timeout, logFailure);
    const HelperReadiness answer = co_await pinging;
    co_return answer;
}

// Checks run from local to remote: digest, port, transport, then status and content. Every way out
// is a value, because the catch below turns exceptions into a warning and notReady.
QCoro::Task<HelperReadiness> HelperClient::ping(std::optional<std::chrono::microseconds> timeout, bool logFailure) {
    const auto warn = [logFailure](const QString &text) {
        if (logFailure)
            commonPrint().log(text, LogLevel::warning);
    };
    std::exception_ptr failure;
    try {
        const QString digest = readCoreSha256Once();
        if (digest.isEmpty()) {
            warn(QStringLiteral("Core manifest is missing or invalid"));
            co_return HelperReadiness::manifestMissing;
        }
        LoopbackHttpRequest request;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("coreSha256"), digest);
        request.target = "/ping?" + query.toString(QUrl::FullyEncoded).toUtf8();
        request.connectTimeout = options_.connectTimeout;
        request.receiveTimeout = options_.pingTimeout;
        request.serverUid = options_.helperUid;
        // A 409 carries meaning here; without this the transport would throw on it and
        // coreMismatch could not be told from other failures.
        request.acceptAnyStatus = true;
        // The clock starts here and covers connecting and receiving together. For example, 1500
        // microseconds give (1500 + 999) / 1000 = 2 ms, and 1 microsecond gives 1 ms.
        if (timeout) {
            // Whole milliseconds, rounded up: a positive limit never becomes 0.
            request.deadline = QDeadlineTimer(qint64((timeout->count() + 999) / 1000));
            request.deadlineReason = QStringLiteral("helper ping deadline exceeded");
        }
        const quint16 port = publishedPortOrFail();
        auto sending = sendLoopbackRequest(port, request);
        const LoopbackHttpResponse answer = co_await sending;

        // The header must appear exactly once. Missing or repeated, it leaves `version` empty,
        // which compares unequal to the expected version and is logged as null.
        const QList<QByteArray> versions = answer.headerValues(kProtocolHeader);
        const std::optional<QString> version =
            versions.size() == 1 ? std::optional<QString>(QString::fromLatin1(versions.first())) : std::nullopt;
        const QString versionText = version.value_or(QStringLiteral("null"));
        if (answer.status == 200) {
            const std::optional<QString> body = strictUtf8(answer.body);
            if (!body) {
                warn(QStringLiteral("helper ping returned invalid response"));
                co_return HelperReadiness::notReady;
            }
            if (version != QLatin1String(kProtocolVersion)) {
                warn(QStringLiteral("helper protocol mismatch: ") + versionText);
                co_return HelperReadiness::notReady;
            }
            // The body names the helper's executable. Trimming drops a final newline and cleaning
            // evens out the spelling, so "/opt/x/./helper" matches "/opt/x/helper".
            if (sameExecutablePath(body->trimmed(), options_.helperPath()))
                co_return HelperReadiness::ready;
            warn(QStringLiteral("helper executable path mismatch"));
            co_return HelperReadiness::notReady;
        }
        if (answer.status == 409) {
            const std::optional<Json> object = objectOfBody(answer.body);
            // This code decides on its own, whatever the protocol header says; the version only
            // selects the warning for other conflicts.
            if (object && hasText(*object, "code", QStringLiteral("coreSha256Mismatch"))) {
                warn(QStringLiteral("Helper Core SHA256 mismatch"));
                co_return HelperReadiness::coreMismatch;
            }
            warn(version == QLatin1String(kProtocolVersion)
                     ? QStringLiteral("helper could not access the Core executable")
                     : QStringLiteral("helper returned an unrecognized conflict (protocol %1)").arg(versionText));
            co_return HelperReadiness::notReady;
        }
        warn(QStringLiteral("helper ping returned HTTP %1 (protocol %2)").arg(answer.status).arg(versionText));
        co_return HelperReadiness::notReady;
    } catch (...) {
        failure = std::current_exception();
    }
    warn(QStringLiteral("helper ping failed: ") + failureText(failure));
    co_return HelperReadiness::notReady;
}

// The arguments are taken by value so that they live in the coroutine while it is suspended. A
// failure after the request was sent does not tell whether the helper acted on it.
QCoro::Task<HelperStartResponse> HelperClient::start(QString address, QString sessionId) {
    std::exception_ptr failure;
    try {
        requireSessionId(sessionId);
        Json body = Json::object();
        body["address"] = address.toStdString();
        body["sessionId"] = sessionId.toStdString();
        LoopbackHttpRequest request = jsonPost("/start", body, options_.connectTimeout, options_.startTimeout);
        request.serverUid = options_.helperUid;
        const quint16 port = publishedPortOrFail();
        auto sending = sendLoopbackRequest(port, request);
        const LoopbackHttpResponse answer = co_await sending;
        const Json object = responseMap(answer, QStringLiteral("start"));
        const auto pid = object.find("pid");
        // The parser stores non-negative integers as unsigned, hence two branches. The upper bound
        // keeps the conversion to qint64 from overflowing; 0, negative numbers and fractions such
        // as 12.5 are refused.
        const bool pidValid =
            pid != object.end() &&
            ((pid->is_number_unsigned() && pid->get<std::uint64_t>() > 0 &&
              pid->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())) ||
             (pid->is_number_integer() && !pid->is_number_unsigned() && pid->get<std::int64_t>() > 0));
        // The answer must repeat the requested session ID, so one about another session is not
        // taken as success.
        if (!hasText(object, "sessionId", sessionId) || !pidValid)
            throw HelperException(QStringLiteral("invalidResponse"),
                                  QStringLiteral("Helper returned an invalid start response"));
        co_return HelperStartResponse{.sessionId = sessionId, .pid = qint64(pid->get<std::int64_t>())};
    } catch (...) {
        failure = std::current_exception();
    }
    throw helperFailureOf(failure, QStringLiteral("start"), false);
}

QCoro::Task<HelperStopResponse> HelperClient::stop(QString sessionId) {
    std::exception_ptr failure;
    try {
        requireSessionId(sessionId);
        Json body = Json::object();
        body["sessionId"] = sessionId.toStdString();
        LoopbackHttpRequest request = jsonPost("/stop", body, options_.connectTimeout, options_.stopTimeout);
        request.serverUid = options_.helperUid;
        const quint16 port = publishedPortOrFail();
        auto sending = sendLoopbackRequest(port, request);
        const LoopbackHttpResponse answer = co_await sending;
        const Json object = responseMap(answer, QStringLiteral("stop"));
        const auto stopped = object.find("stopped");
        const auto reason = object.find("reason");
        const bool reasonAbsent = reason == object.end() || reason->is_null();
        bool valid = hasText(object, "sessionId", sessionId) && stopped != object.end() && stopped->is_boolean();
        // Two forms are valid: stopped true with no reason or a null one, and stopped false with
        // the reason notRunning. The second is a normal result, not an exception.
        if (valid)
            valid = stopped->get<bool>() ? reasonAbsent : hasText(object, "reason", QStringLiteral("notRunning"));
        if (!valid)
            throw HelperException(QStringLiteral("invalidResponse"),
                                  QStringLiteral("Helper returned an invalid stop response"));
        co_return HelperStopResponse{.stopped = stopped->get<bool>()};
    } catch (...) {
        failure = std::current_exception();
    }
    // The last argument turns on the reading of a 409 reason as the error code.
    throw helperFailureOf(failure, QStringLiteral("stop"), true);
}

HelperClient &helperClient() {
    // Allocated and not deleted, so no destructor runs at process exit while other static objects
    // may still use the client.
    static HelperClient *client = new HelperClient();
    return *client;
}

} // namespace veltrin
