/*
 * Builds, extends and prints the helper's errors, and checks or repairs UTF-8 text for them. A
 * failure carries a chain of lines, outermost context first and root cause last, with an optional
 * error code beside it. Code that catches one adds a line with context() and throws the result; at
 * the end formatFailure lays the chain out over several lines, or chainText joins it into one.
 */
#include "helper/src/failure.h"

#include <cstdio>
#include <cstring>

namespace orbelith::helper {

HelperFailure::HelperFailure(std::string message, std::optional<int> osError)
    : chain_{std::move(message)}, osError_(osError) {}

HelperFailure::HelperFailure(std::vector<std::string> chain, std::optional<int> osError)
    : chain_(std::move(chain)), osError_(osError) {
    // The chain is kept non-empty, because formatFailure reads its first line without checking.
    if (chain_.empty())
        chain_.emplace_back();
}

// Gives a new failure and leaves this one unchanged, so the result must be used. The error code is
// carried over, so it outlasts added context.
HelperFailure HelperFailure::context(std::string line) const {
    std::vector<std::string> chain;
    chain.reserve(chain_.size() + 1);
    chain.push_back(std::move(line));
    chain.insert(chain.end(), chain_.begin(), chain_.end());
    return HelperFailure(std::move(chain), osError_);
}

namespace {

// Texts of the service-manager codes that the service layer reports; the
// other codes are errno values.
const char *serviceCodeText(int code) {
    switch (code) {
    case 1056:
        return "An instance of the service is already running.";
    case 1060:
        return "The specified service does not exist as an installed service.";
    case 1061:
        return "The service cannot accept control messages at this time.";
    case 1062:
        return "The service has not been started.";
    case 1072:
        return "The specified service has been marked for deletion.";
    case 1073:
        return "The specified service already exists.";
    default:
        return nullptr;
    }
}

} // namespace

std::string osErrorText(int code) {
    std::string message;
    if (const char *text = serviceCodeText(code)) {
        message = text;
    } else {
        char buffer[256];
        // This relies on the GNU strerror_r, which returns the text and may leave `buffer`
        // untouched, so the returned pointer is what must be read.
        message = ::strerror_r(code, buffer, sizeof buffer);
    }
    return message + " (os error " + std::to_string(code) + ")";
}

HelperFailure osFailure(int code) { return HelperFailure(osErrorText(code), code); }

// Makes a chain of two, the fixed line and its cause. A caller's context line brings it to three,
// enough for formatFailure to number the causes.
HelperFailure apiFailure(int code, const std::string &text) {
    return HelperFailure({"IO error in winapi call", text.empty() ? osErrorText(code) : text}, code);
}

namespace {

// The continuation goes in after each line feed, so later lines of a message line up under its
// first.
void appendIndented(std::string &out, const std::string &message, const std::string &firstPrefix,
                    const std::string &continuation) {
    out += firstPrefix;
    for (char c : message) {
        out += c;
        if (c == '\n')
            out += continuation;
    }
}

} // namespace

std::string chainText(const HelperFailure &failure) {
    std::string text;
    for (const std::string &line : failure.chain())
        text += (text.empty() ? "" : ": ") + line;
    return text;
}

// A single line prints as "Error: ..." alone, and one cause is indented by four spaces. With two
// or more, the causes are numbered from 0, so chain entry 1 prints as "    0: ". That prefix is
// five columns plus ": ", which is why continuation lines get seven spaces.
std::string formatFailure(const HelperFailure &failure) {
    const auto &chain = failure.chain();
    std::string out = "Error: " + chain.front();
    if (chain.size() > 1) {
        out += "\n\nCaused by:";
        const bool numbered = chain.size() > 2;
        for (std::size_t i = 1; i < chain.size(); ++i) {
            out += '\n';
            if (numbered) {
                char prefix[32];
                std::snprintf(prefix, sizeof prefix, "%5zu: ", i - 1);
                appendIndented(out, chain[i], prefix, std::string(7, ' '));
            } else {
                appendIndented(out, chain[i], std::string(4, ' '), std::string(4, ' '));
            }
        }
    }
    out += '\n';
    return out;
}

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is not one.
std::size_t utf8SequenceAt(const std::string &s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    std::size_t len;
    // Only the second byte has narrower limits, set by the lead byte: after E0 and F0 they shut
    // out overlong forms, after ED the surrogates, and after F4 values past U+10FFFF. Leads C0 and
    // C1 could only start overlong forms and fall through to 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this must come before the reads of the
    // following bytes.
    if (i + len > s.size())
        return 0;
    if (b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return len;
}

} // namespace

bool isValidUtf8(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceAt(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// Skips one byte per failure, so each bad byte gets its own U+FFFD and reading resumes at the
// next: E2 82 41 gives two replacements and then "A". The result can outgrow the reserved size, as
// a replacement takes three bytes.
std::string lossyUtf8(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceAt(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

} // namespace orbelith::helper
