#pragma once

// The helper keeps no log file: what it has to say, and what the core
// writes to its standard error, goes into one in-memory ring of the last
// 100 lines, which GET /logs returns. Lines are stored unchanged.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace orbelith::helper {

class LogRing {
public:
    static constexpr std::size_t kCapacity = 100;

    // Appends `line`, dropping the oldest lines beyond the capacity.
    void push(std::string line);
    // The lines held, oldest first.
    std::vector<std::string> snapshot() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
};

} // namespace orbelith::helper
