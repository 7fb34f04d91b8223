/*
 * Reads the call log afresh on each query and keeps the lines that parse as objects and match the
 * method; a log that cannot be opened gives an empty list.
 */
#include "tests/support/stand_in_calls.h"

#include "tests/support/json_text.h"
#include "veltrin/common/json.h"

#include <QByteArray>
#include <QFile>

namespace veltrin::test {

QList<Json> standInCalls(const QString &logPath, const QString &method) {
    QList<Json> out;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const std::string wanted = method.toStdString();
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // A half-written line parses to a discarded value, which is_object() rejects before
        // "method" is looked up.
        Json call = parseOrDiscarded(std::string_view(line.constData(), line.size()));
        if (call.is_object() && (wanted.empty() || call["method"] == wanted))
            out.append(std::move(call));
    }
    return out;
}

} // namespace veltrin::test
