#pragma once

// The bridge around the native script engine: a profile's script rewrites
// its configuration. The configuration goes in as JSON text, the engine
// (libnimbrel: a fresh sandboxed ECMAScript engine per call, with no file,
// network or process access, stopped after its time limit) answers with
// JSON text, and only a configuration object is accepted back.

#include "veltrin/common/json.h"

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Takes the script and the configuration as JSON text; yields JSON text.
using ScriptEvaluator = std::function<QCoro::Task<QString>(QString script, QString config)>;

// The process-wide evaluator: the native library's evaluateScript unless
// replaced.
const ScriptEvaluator &scriptEvaluator();
void setScriptEvaluator(ScriptEvaluator evaluator);

// Runs `script` over `config`. A configuration without "proxy-providers"
// (or with null there) gets an empty object under that key first, in the
// caller's map too. Any failure of the engine becomes a MessageException
// with the engine's text; an answer that is not JSON fails with the
// parser's error; one that is no object with the MessageException
// "script did not return a configuration object".
QCoro::Task<Json> handleEvaluate(const QString &script, Json &config);

} // namespace veltrin
