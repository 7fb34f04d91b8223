// Spilled answers: the file's text read by the spill reader (simdjson, the
// quick connection readers) for a method with a converter (getConnections)
// and one without.
// Property: the file gives what the same text gives on the pipe (the frame
// decoder, then the strict converter), whenever both parsers take the text.
#include "veltrin/core/spill_files.h"
#include "fuzz_support.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/core/core_method.h"
#include "veltrin/core/core_results.h"
#include "veltrin/core/quick_records.h"
#include "veltrin/records/record.h"
#include "veltrin/records/values.h"

#include <QDir>
#include <QFile>

using namespace veltrin;

namespace {

QString spillPath() {
    static const QString path = [] {
        QDir().mkpath(spillDirectoryPath());
        return QDir(spillDirectoryPath()).filePath(QStringLiteral("fuzz.json"));
    }();
    return path;
}

struct Outcome {
    std::optional<CoreMethodResponse> response;
    std::string error;
};

Outcome fromFile(const QByteArray &bytes, CoreMethod method) {
    QFile file(spillPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fuzz::fail("the spill file can be written");
    file.write(bytes);
    file.close();
    try {
        return {readSpilledResponseFile(spillPath(), method), {}};
    } catch (const CoreFormatError &e) {
        return {std::nullopt, e.what()};
    } catch (const JsonReadError &e) {
        return {std::nullopt, e.what()};
    }
}

Outcome fromPipe(const QByteArray &bytes, CoreMethod method) {
    // On the pipe an object with a "method" member is a call, sound or not;
    // a spill file only ever holds an answer, so such texts compare nothing.
    const Json value = parseBoundedJson(std::string_view(bytes.constData(), std::size_t(bytes.size())), false);
    if (value.is_object() && value.contains("method"))
        return {std::nullopt, "a call"};
    try {
        CoreFrame frame = decodeCoreFrame(bytes.constData(), std::size_t(bytes.size()));
        auto *response = std::get_if<CoreMethodResponse>(&frame);
        if (!response)
            return {std::nullopt, "a call"};
        return {withConvertedResult(method, std::move(*response)), {}};
    } catch (const CoreFormatError &e) {
        return {std::nullopt, e.what()};
    } catch (const JsonReadError &e) {
        return {std::nullopt, e.what()};
    }
}

const QList<TrackerInfo> *connectionsOf(const CoreMethodResponse &response) {
    return convertedResult<CoreMethod::getConnections>(response.converted);
}

bool sameAnswer(const CoreMethodResponse &a, const CoreMethodResponse &b) {
    if (a.id != b.id || a.result != b.result || a.error != b.error || a.file != b.file)
        return false;
    const auto *x = connectionsOf(a);
    const auto *y = connectionsOf(b);
    if (!x || !y)
        return !x && !y;
    return *x == *y;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const CoreMethod method = in.byte() & 1 ? CoreMethod::getConnections : CoreMethod::getTraffic;
    const QByteArray bytes = in.restBytes();
    const Outcome file = fromFile(bytes, method);
    fuzz::check(!QFile::exists(spillPath()), "a read spill file is deleted");
    const Outcome pipe = fromPipe(bytes, method);

    // The two JSON parsers differ at the edges (numbers past 64 bits,
    // invalid UTF-8 inside strings): compare only texts both take.
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(bytes.constData(), std::size_t(bytes.size()));
    const bool quickParses = !parser.parse(padded).error();
    const bool treeParses = Json::accept(in.rest().begin(), in.rest().end());
    if (!quickParses || !treeParses || pipe.error == "a call")
        return 0;
    if (file.response && pipe.response) {
        fuzz::check(sameAnswer(*file.response, *pipe.response), "a spilled answer reads as the same answer on the pipe",
                    std::string(in.rest()));
    } else {
        fuzz::check(!file.response && !pipe.response, "a spilled answer and the same answer on the pipe both fail",
                    "file: " + file.error + "\npipe: " + pipe.error);
    }
    return 0;
}
