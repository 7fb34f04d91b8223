#include "veltrin/core/spill_files.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/worker.h"
#include "veltrin/core/quick_records.h"
#include "veltrin/payloads/runtime_lists.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

namespace {

QString cleanAbsolute(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

void deleteQuietly(const QString &path) { ::unlink(QFile::encodeName(path).constData()); }

// A spill file is read once: it goes however the reading ends.
struct DeleteWhenDone {
    QString path;
    ~DeleteWhenDone() { deleteQuietly(path); }
};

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

// One parser is kept between spilled answers: its buffers (several times the
// size of the text) stay allocated and paged in, which saves a few
// milliseconds on every large answer. Answers read at the same time get
// parsers of their own, and a parser grown by a huge answer is not kept.
class ParserShelf {
public:
    std::unique_ptr<simdjson::dom::parser> take() {
        {
            std::lock_guard lock(mutex_);
            if (idle_)
                return std::move(idle_);
        }
        // Nesting bounded as on the pipe, so that a spilled answer is
        // refused exactly when the same text would be there. The bound
        // stays when the parser grows.
        auto parser = std::make_unique<simdjson::dom::parser>();
        if (parser->allocate(0, kJsonDepthLimit) != simdjson::SUCCESS)
            throw std::bad_alloc();
        return parser;
    }

    void put(std::unique_ptr<simdjson::dom::parser> parser) {
        if (parser->capacity() > kKeptCapacity)
            return;
        std::lock_guard lock(mutex_);
        if (!idle_)
            idle_ = std::move(parser);
    }

private:
    static constexpr std::size_t kKeptCapacity = 32 * 1024 * 1024; // bytes of text
    std::mutex mutex_;
    std::unique_ptr<simdjson::dom::parser> idle_;
};

ParserShelf &parserShelf() {
    static ParserShelf shelf;
    return shelf;
}

// A parser from the shelf, put back when done.
struct BorrowedParser {
    std::unique_ptr<simdjson::dom::parser> parser = parserShelf().take();
    ~BorrowedParser() { parserShelf().put(std::move(parser)); }
};

// How a method's result is converted before it reaches the loop: from a
// JSON tree, and for long lists also straight from the parsed document
// (which may decline with quick_records::Unsupported; the JSON tree then
// decides). Both give the method's own result type (core_results.h).
struct Converter {
    std::shared_ptr<const CoreConvertedResult> (*fromJson)(const Json &);
    std::shared_ptr<const CoreConvertedResult> (*fromDocument)(simdjson::dom::element);
};

std::shared_ptr<const CoreConvertedResult> connectionsOfJson(const Json &result) {
    return std::make_shared<const CoreConvertedResult>(
        CoreConvertedResult{CoreMethodResult<CoreMethod::getConnections>::fromJson(result)});
}

std::shared_ptr<const CoreConvertedResult> connectionsOfDocument(simdjson::dom::element result) {
    return std::make_shared<const CoreConvertedResult>(CoreConvertedResult{quick_records::trackerInfosOf(result)});
}

std::optional<Converter> converterFor(CoreMethod method) {
    if (method == CoreMethod::getConnections)
        return Converter{connectionsOfJson, connectionsOfDocument};
    return std::nullopt;
}

// Only a plain answer is converted: never one whose raw
// "error" member is non-null (an error object or anything else), nor one
// that points at a further file. Both ways in (the pipe and a spill file)
// decide this the same way.
bool carriesResult(const CoreMethodResponse &response) {
    return !response.error && response.strayError.is_null() && !response.file;
}

std::shared_ptr<const CoreConvertedResult> convertResult(const Converter &convert,
                                                         std::optional<simdjson::dom::element> result) {
    if (!result)
        return convert.fromJson(Json());
    if (convert.fromDocument) {
        try {
            return convert.fromDocument(*result);
        } catch (const quick_records::Unsupported &) {
        }
    }
    return convert.fromJson(quick_records::toJson(*result));
}

} // namespace

QString spillDirectoryPath() { return QDir(appPath().homeDirPath()).filePath(QStringLiteral("responses")); }

bool isSpilledPath(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString file = cleanAbsolute(path);
    return QFileInfo(file).path() == cleanAbsolute(spillDirectoryPath());
}

CoreMethodResponse readSpilledResponseFile(const QString &path, CoreMethod method) {
    const DeleteWhenDone deleteWhenDone{path};

    simdjson::padded_string bytes = readWhole(path);
    // Back to the shelf on return, when the records are made: they keep no
    // reference into the parser.
    BorrowedParser borrowed;
    simdjson::dom::element root;
    if (auto error = borrowed.parser->parse(bytes).get(root))
        throw CoreFormatError(QStringLiteral("Invalid spilled answer: ") +
                              QString::fromUtf8(simdjson::error_message(error)));
    simdjson::dom::object object;
    if (root.get(object) != simdjson::SUCCESS)
        throw CoreFormatError(QStringLiteral("Spilled answer is not an object"));

    // The frame's small members through the one decoder of answers.
    Json head = Json::object();
    std::optional<simdjson::dom::element> result;
    for (auto field : object) {
        if (field.key == "result")
            result = field.value;
        else
            head[std::string(field.key)] = quick_records::toJson(field.value);
    }
    CoreMethodResponse response = CoreMethodResponse::fromJson(head);
    const std::optional<Converter> convert = converterFor(method);
    if (convert && carriesResult(response))
        response.converted = convertResult(*convert, result);
    else if (result)
        response.result = quick_records::toJson(*result);
    return response;
}

CoreMethodResponse withConvertedResult(CoreMethod method, CoreMethodResponse response) {
    const std::optional<Converter> convert = converterFor(method);
    if (!convert || !carriesResult(response))
        return response;
    response.converted = convert->fromJson(response.result);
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
    const QString path = *file;
    QCoro::Task<CoreMethodResponse> reading =
        runInWorker([path, method] { return readSpilledResponseFile(path, method); });
    // A failed read becomes the call's error answer (the handler is left
    // before anything is awaited or returned).
    QString failure;
    try {
        CoreMethodResponse read = co_await reading;
        co_return read;
    } catch (...) {
        failure = compactError(std::current_exception());
    }
    co_return spillFailure(id, failure);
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

QString readSpilledTextFile(const QString &path) {
    const DeleteWhenDone deleteWhenDone{path};
    simdjson::padded_string bytes = readWhole(path);
    if (!simdjson::validate_utf8(bytes.data(), bytes.size()))
        throw CoreFormatError(QStringLiteral("Spilled text is not UTF-8: ") + path);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QCoro::Task<QString> readSpilledText(QString path) {
    const QString file = path;
    if (!isSpilledPath(file))
        throw CoreMethodException(QString::fromLatin1(core_error::spillError),
                                  QStringLiteral("Core wrote a file outside its spill directory: ") + file);
    QCoro::Task<QString> reading = runInWorker([file] { return readSpilledTextFile(file); });
    QString text = co_await reading;
    co_return text;
}

} // namespace veltrin
