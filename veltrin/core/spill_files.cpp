#include "veltrin/core/spill_files.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/core/ondemand_records.h"
#include "veltrin/models/runtime_lists.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <qcoro/qcorofuture.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <variant>

namespace veltrin {

namespace {

QString cleanAbsolute(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

void deleteQuietly(const QString &path) { ::unlink(QFile::encodeName(path).constData()); }

// The whole file, without following a link in the spill directory out of it.
simdjson::padded_string readWhole(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw FileSystemException(QStringLiteral("Open"), path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileSystemException(QStringLiteral("Read"), path, QStringLiteral("not a regular file"));
    }
    simdjson::padded_string buffer(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < std::size_t(st.st_size)) {
        const ssize_t n = ::read(fd, buffer.data() + done, std::size_t(st.st_size) - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            throw FileSystemException(QStringLiteral("Read"), path, QString::fromLocal8Bit(std::strerror(e)));
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    if (done != std::size_t(st.st_size)) {
        simdjson::padded_string shorter(buffer.data(), done);
        return shorter;
    }
    return buffer;
}

Json toJson(simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::OBJECT: {
        Json out = Json::object();
        simdjson::dom::object object(element);
        auto &members = out.get_ref<Json::object_t &>();
        // ordered_map is a vector of pairs: append straight to it. A repeated
        // key (which the core never writes) keeps its last value.
        using Base = std::vector<std::pair<const std::string, Json>>;
        auto &vector = static_cast<Base &>(members);
        vector.reserve(object.size());
        for (auto field : object) {
            std::string key(field.key);
            auto it = std::find_if(vector.begin(), vector.end(), [&](const auto &p) { return p.first == key; });
            if (it != vector.end())
                it->second = toJson(field.value);
            else
                vector.emplace_back(std::move(key), toJson(field.value));
        }
        return out;
    }
    case element_type::ARRAY: {
        Json out = Json::array();
        simdjson::dom::array array(element);
        out.get_ref<Json::array_t &>().reserve(array.size());
        for (auto item : array)
            out.push_back(toJson(item));
        return out;
    }
    case element_type::STRING: return Json(std::string(std::string_view(element)));
    case element_type::INT64: return Json(std::int64_t(element));
    case element_type::UINT64: return Json(std::uint64_t(element));
    case element_type::DOUBLE: return Json(double(element));
    case element_type::BOOL: return Json(bool(element));
    case element_type::NULL_VALUE: return Json();
    }
    return Json();
}

using Converter = std::shared_ptr<const CoreResultModel> (*)(const Json &);

std::shared_ptr<const CoreResultModel> connectionsOfJson(const Json &result) {
    auto list = std::make_shared<CoreConnectionList>();
    list->connections = trackerInfosOf(result);
    return list;
}

Converter converterFor(CoreMethod method) {
    return method == CoreMethod::getConnections ? connectionsOfJson : nullptr;
}

// A spilled getConnections answer read in one pass: the connections straight
// into records, the frame's other members as JSON. Nothing when the quick
// readers decline (unusual or damaged content, an answer carrying an error
// or a file): the caller then reads the text the strict way.
std::optional<CoreMethodResponse> quickConnectionsResponse(const simdjson::padded_string &bytes) {
    namespace ond = simdjson::ondemand;
    try {
        thread_local ond::parser parser;
        ond::document doc = parser.iterate(bytes);
        Json head = Json::object();
        std::optional<QList<TrackerInfo>> connections;
        for (ond::field field : doc.get_object()) {
            const std::string_view key = field.unescaped_key();
            ond::value value = field.value();
            if (key == "result") {
                if (connections)
                    return std::nullopt; // a repeated key
                connections = ondemand_records::trackerInfosOf(value);
            } else {
                head[std::string(key)] = ondemand_records::toJson(value);
            }
        }
        if (!doc.current_location().error()) // more text after the answer
            return std::nullopt;
        for (const char *key : {"error", "file"}) {
            const auto it = head.find(key);
            if (it != head.end() && !it->is_null())
                return std::nullopt;
        }
        CoreMethodResponse response = CoreMethodResponse::fromJson(head);
        auto list = std::make_shared<CoreConnectionList>();
        if (connections)
            list->connections = std::move(*connections);
        response.model = std::move(list);
        return response;
    } catch (const ondemand_records::Unsupported &) {
        return std::nullopt;
    } catch (const simdjson::simdjson_error &) {
        return std::nullopt;
    } catch (const JsonReadError &) {
        return std::nullopt;
    } catch (const CoreFormatError &) {
        return std::nullopt;
    }
}

struct WorkerOutcome {
    std::variant<CoreMethodResponse, QString> value;
};

} // namespace

QString spillDirectoryPath() { return QDir(appPath().homeDirPath()).filePath(QStringLiteral("responses")); }

bool isSpilledPath(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString file = cleanAbsolute(path);
    return QFileInfo(file).path() == cleanAbsolute(spillDirectoryPath());
}

CoreMethodResponse readSpilledResponseFile(const QString &path, CoreMethod method) {
    struct DeleteAfter {
        QString path;
        ~DeleteAfter() { deleteQuietly(path); }
    } deleteAfter{path};

    simdjson::padded_string bytes = readWhole(path);
    if (method == CoreMethod::getConnections) {
        if (std::optional<CoreMethodResponse> quick = quickConnectionsResponse(bytes))
            return std::move(*quick);
    }
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (auto error = parser.parse(bytes).get(root))
        throw CoreFormatError(QStringLiteral("Invalid spilled answer: ") + QString::fromUtf8(simdjson::error_message(error)));
    simdjson::dom::object object;
    if (root.get(object) != simdjson::SUCCESS)
        throw CoreFormatError(QStringLiteral("Spilled answer is not an object"));

    // The frame's small members through the one decoder of answers.
    Json head = Json::object();
    simdjson::dom::element result;
    bool hasResult = false;
    for (auto field : object) {
        if (field.key == "result") {
            result = field.value;
            hasResult = true;
        } else {
            head[std::string(field.key)] = toJson(field.value);
        }
    }
    CoreMethodResponse response = CoreMethodResponse::fromJson(head);
    auto present = [&](const char *key) {
        auto it = head.find(key);
        return it != head.end() && !it->is_null();
    };
    const Converter convert = converterFor(method);
    if (convert && !present("error") && !present("file")) {
        response.model = convert(hasResult ? toJson(result) : Json());
    } else if (hasResult) {
        response.result = toJson(result);
    }
    return response;
}

CoreMethodResponse withResultModel(CoreMethod method, CoreMethodResponse response) {
    if (method != CoreMethod::getConnections || response.error || response.file)
        return response;
    response.model = connectionsOfJson(response.result);
    response.result = Json();
    return response;
}

namespace {

CoreMethodResponse spillFailure(const std::optional<QString> &id, const QString &message) {
    CoreMethodResponse failed;
    failed.id = id;
    failed.error = CoreMethodError{QString::fromLatin1(core_error::spillError), message, std::nullopt};
    return failed;
}

WorkerOutcome readInWorker(const QString &path, CoreMethod method) {
    try {
        return {readSpilledResponseFile(path, method)};
    } catch (const std::exception &e) {
        return {compactError(e)};
    } catch (...) {
        return {QStringLiteral("unknown error")};
    }
}

} // namespace

// Written without lambdas capturing the frame and without returning the
// by-value parameter directly: GCC 12 mishandles both in coroutines.
QCoro::Task<CoreMethodResponse> resolveSpilledResponse(CoreMethodResponse response, CoreMethod method) {
    const std::optional<QString> id = response.id;
    const std::optional<QString> file = response.file;
    if (!file)
        co_return CoreMethodResponse(response);
    if (!isSpilledPath(*file))
        co_return spillFailure(id, QStringLiteral("Core answered with a file outside its spill directory: ") + *file);
    QFuture<WorkerOutcome> work = QtConcurrent::run(readInWorker, *file, method);
    WorkerOutcome outcome = co_await work;
    if (const auto *failure = std::get_if<QString>(&outcome.value))
        co_return spillFailure(id, *failure);
    co_return CoreMethodResponse(std::get<CoreMethodResponse>(outcome.value));
}

void discardSpilledFile(const Json &value) {
    if (!value.is_string())
        return;
    const QString path = QString::fromStdString(value.get_ref<const std::string &>());
    if (isSpilledPath(path))
        deleteQuietly(path);
}

void discardSpilledResponse(const CoreMethodResponse &response) {
    if (response.file)
        discardSpilledFile(Json(response.file->toStdString()));
    discardSpilledFile(response.result);
}

namespace {

struct TextOutcome {
    QString text;
    std::exception_ptr error;
};

TextOutcome readTextInWorker(const QString &path) {
    try {
        simdjson::padded_string bytes = readWhole(path);
        deleteQuietly(path);
        if (!simdjson::validate_utf8(bytes.data(), bytes.size()))
            throw CoreFormatError(QStringLiteral("Spilled text is not UTF-8: ") + path);
        return {QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), nullptr};
    } catch (...) {
        deleteQuietly(path);
        return {QString(), std::current_exception()};
    }
}

} // namespace

QCoro::Task<QString> readSpilledText(QString path) {
    const QString file = path;
    if (!isSpilledPath(file))
        throw CoreMethodException(QString::fromLatin1(core_error::spillError),
                                  QStringLiteral("Core wrote a file outside its spill directory: ") + file);
    QFuture<TextOutcome> work = QtConcurrent::run(readTextInWorker, file);
    TextOutcome outcome = co_await work;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.text;
}

} // namespace veltrin
