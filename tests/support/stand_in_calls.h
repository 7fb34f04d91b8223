#pragma once

// The stand-in core's record of calls: one JSON object a line,
// {"method", "arguments"}, appended as each call arrives.
#include "tests/support/json_text.h"
#include "veltrin/common/json.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace veltrin::test {

// Every call in the log at `logPath`, in order; only those of `method` when
// one is given. A line still being written (the stand-in runs beside the
// test) is skipped.
inline QList<Json> standInCalls(const QString &logPath, const QString &method = {}) {
    QList<Json> out;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const std::string wanted = method.toStdString();
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        Json call = parseOrDiscarded(std::string_view(line.constData(), line.size()));
        if (call.is_object() && (wanted.empty() || call["method"] == wanted))
            out.append(std::move(call));
    }
    return out;
}

} // namespace veltrin::test
