#pragma once

// Answers the core writes to files instead of the pipe: the spill directory
// "responses" directly in the home directory. A named file is read, parsed
// and converted in a background worker, then deleted; a file outside the
// directory is refused and left where it is.
#include "veltrin/core/core_method.h"
#include "veltrin/core/core_results.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace veltrin {

QString spillDirectoryPath();

// True when the path's parent directory is the spill directory itself.
bool isSpilledPath(const QString &path);

// The answer itself when it names no file; otherwise the answer read from
// the file. Never fails for a bad file: it answers with a "spill_error".
QCoro::Task<CoreMethodResponse> resolveSpilledResponse(CoreMethodResponse response, CoreMethod method);

// The answer object with its "result" converted when the method has an
// off-loop converter (getConnections: the object items of the result's
// "connections" list, read strictly; a damaged item fails the answer) and
// the object carries no error and no file.
CoreMethodResponse withConvertedResult(CoreMethod method, CoreMethodResponse response);

// Deletes every spilled file an unwanted answer names ("file", and a text
// "result" naming a spilled file). Deletion errors are ignored.
void discardSpilledResponse(const CoreMethodResponse &response);
void discardSpilledFile(const Json &value);

// The text of a spilled text file (read in a worker, then deleted). Raises
// "spill_error" for a path outside the directory, and the read error as is.
QCoro::Task<QString> readSpilledText(QString path);

// Read and decode a spilled answer file synchronously (the worker's body;
// public for the benchmark). Deletes the file; raises on failure.
CoreMethodResponse readSpilledResponseFile(const QString &path, CoreMethod method);

} // namespace veltrin
