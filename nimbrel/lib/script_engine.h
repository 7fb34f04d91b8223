#pragma once

// Runs user scripts over a configuration: the script defines `main`, which
// gets the configuration object and gives the configuration to use. Each
// evaluation gets a fresh engine with the ECMAScript built-ins only (no
// file, network, process or module access), on the script thread, and is
// interrupted once it runs past the time limit.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace nimbrel {

struct ScriptResult {
    bool ok = false;
    std::string text; // the configuration as JSON, or the error text
};

using ScriptDone = std::function<void(ScriptResult)>;

// Queues one evaluation; `done` runs on the script thread.
void evaluateScriptAsync(std::string script, std::string config, ScriptDone done);

// The time limit of one evaluation (tests shorten it).
void setScriptTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds scriptTimeLimit();

// Interrupts the running script and stops the script thread.
void shutdownScripts();

} // namespace nimbrel
