#pragma once

// The stand-in core's answers to the methods beyond the transport's own
// tests: every method the application's core handler calls answers here
// deterministically (fixtures kept small), with error records for bad
// arguments or unknown names. Scenario handling stays in main.cpp.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace standin {

using json = nlohmann::ordered_json;

// Appends the call's method and arguments as one JSON line to the file
// named by VELTRIN_STAND_IN_CALL_LOG (nothing when unset), before the
// answer is sent: a test that got the answer finds the line.
void recordCall(const json &frame);

// validateConfig of a file: the empty text when it reads as a configuration
// (its first line that is neither blank nor a comment is a "key:" line),
// else the error a YAML reader would give.
std::string validationOf(const std::string &path);

// The base a profile file asks for: a file whose first line is
// "# stand-in base: " followed by a JSON object gets that object as its
// getProfileBase answer (tests of profile-managed settings); none else.
std::optional<json> declaredBaseOf(const std::string &path);

// Fills `answer` ("result", or "error") for `method` and gives true, or
// gives false for a method answered elsewhere. `scenario` is the scenario
// object.
bool answerMore(const std::string &method, const json &args, const json &scenario, json &answer);

} // namespace standin
