#pragma once

// The helper's failure values: a chain of messages, outermost first. Each
// step of installation, removal and service start puts one context line of
// its own above the failure of the call that failed.
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace orbelith::helper {

class HelperFailure : public std::exception {
public:
    explicit HelperFailure(std::string message, std::optional<int> osError = std::nullopt);
    HelperFailure(std::vector<std::string> chain, std::optional<int> osError);

    // A copy with `line` above the current outermost message.
    HelperFailure context(std::string line) const;

    const std::vector<std::string> &chain() const { return chain_; }
    // The system error code of the innermost cause, when it was one.
    std::optional<int> osError() const { return osError_; }
    const char *what() const noexcept override { return chain_.front().c_str(); }

private:
    std::vector<std::string> chain_;
    std::optional<int> osError_;
};

// "{} (os error {})": the system's message for `code`, then the code.
std::string osErrorText(int code);
// A failure whose one message is osErrorText(code).
HelperFailure osFailure(int code);
// A failed service-manager call: "IO error in winapi call" with the
// system's text as its cause (the service-manager layer keeps the texts
// its clients know).
HelperFailure apiFailure(int code, const std::string &text = {});

// The whole chain on one line, its messages joined by ": " (a reply's
// message keeps the system error under the step that met it).
std::string chainText(const HelperFailure &failure);

// The failure as the command line prints it: "Error: ", the outermost
// message, then "Caused by:" and the causes; ends with a line feed.
std::string formatFailure(const HelperFailure &failure);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossyUtf8(const std::string &text);
bool isValidUtf8(const std::string &text);

} // namespace orbelith::helper
