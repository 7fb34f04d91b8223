#pragma once

// Framing of the core's pipe on a Unix stream socket. A Windows message-mode
// pipe keeps message boundaries; a stream socket does not, so every message
// travels as a 32-bit little-endian length followed by that many bytes. One
// message is one JSON frame of the core protocol.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nimbrel::frame {

// Larger frames are refused: big answers go through spill files, so a frame
// this size means a broken or hostile peer.
inline constexpr std::uint32_t kMaxLength = 64u * 1024u * 1024u;

inline void appendHeader(std::vector<std::uint8_t> &out, std::uint32_t length) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
}

inline std::vector<std::uint8_t> encode(const std::uint8_t *data, std::size_t length) {
    std::vector<std::uint8_t> out;
    out.reserve(length + 4);
    appendHeader(out, static_cast<std::uint32_t>(length));
    out.insert(out.end(), data, data + length);
    return out;
}

// Collects bytes as they arrive and cuts them into messages.
class Reassembler {
public:
    enum class Status { ok, tooLarge };

    void feed(const std::uint8_t *data, std::size_t length) { buffer_.insert(buffer_.end(), data, data + length); }

    // The next complete message, if any; sets `status` to tooLarge (and gives
    // nothing) when the announced length passes kMaxLength.
    std::optional<std::vector<std::uint8_t>> next(Status &status) {
        status = Status::ok;
        if (buffer_.size() - start_ < 4)
            return std::nullopt;
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<std::uint32_t>(buffer_[start_ + i]) << (8 * i);
        if (length > kMaxLength) {
            status = Status::tooLarge;
            return std::nullopt;
        }
        if (buffer_.size() - start_ - 4 < length)
            return std::nullopt;
        auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + 4);
        std::vector<std::uint8_t> message(first, first + length);
        start_ += 4 + length;
        if (start_ == buffer_.size()) {
            buffer_.clear();
            start_ = 0;
        } else if (start_ > 1 << 20) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
        return message;
    }

    // True when part of a message has arrived but not all of it.
    bool hasPartial() const { return buffer_.size() > start_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
};

} // namespace nimbrel::frame
