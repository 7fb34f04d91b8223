#pragma once

// The byte codec shared by the application and the library: little-endian
// integers, no tags, no alignment; a payload is the plain concatenation of
// its fields. Standard library only, so both sides compile it unchanged.
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::wire {

using Bytes = std::vector<std::uint8_t>;

// The first byte of every reply.
enum class Outcome : std::uint8_t { success = 0, error = 1, endOfStream = 2, failure = 3 };

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
inline bool isValidUtf8(std::string_view text) {
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

class Writer {
public:
    void u8(std::uint8_t v) { out_.push_back(v); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void u32(std::uint32_t v) { little(v, 4); }
    void i32(std::int32_t v) { little(static_cast<std::uint32_t>(v), 4); }
    void u64(std::uint64_t v) { little(v, 8); }
    void enumIndex(int index) { i32(index); }
    void bytes(const void *data, std::size_t length) {
        u32(static_cast<std::uint32_t>(length));
        raw(data, length);
    }
    void bytes(const Bytes &b) { bytes(b.data(), b.size()); }
    void text(std::string_view t) { bytes(t.data(), t.size()); }
    void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }
    void presence(bool present) { u8(present ? 1 : 0); }
    // A handle result: the native address, then the external size.
    void handle(const void *address, std::int32_t externalSize) {
        u64(reinterpret_cast<std::uintptr_t>(address));
        i32(externalSize);
    }
    void raw(const void *data, std::size_t length) {
        const auto *p = static_cast<const std::uint8_t *>(data);
        out_.insert(out_.end(), p, p + length);
    }

    const Bytes &bytes() const { return out_; }
    Bytes take() { return std::move(out_); }

private:
    void little(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    Bytes out_;
};

// Reads a payload in one forward pass; every read past the end, malformed
// text or out-of-range enumeration index raises DecodeError.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t length) : data_(data), length_(length) {}
    explicit Reader(const Bytes &b) : Reader(b.data(), b.size()) {}

    std::uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    bool boolean() { return u8() != 0; }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(little(4))); }
    std::uint64_t u64() { return little(8); }
    int enumIndex(const char *typeName, int memberCount) {
        std::int32_t v = i32();
        if (v < 0 || v >= memberCount)
            throw DecodeError("enumeration index " + std::to_string(v) + " is outside " + typeName + " (" +
                              std::to_string(memberCount) + " members)");
        return v;
    }
    Bytes bytes() {
        std::uint32_t n = u32();
        need(n);
        Bytes b(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return b;
    }
    std::string text() {
        std::uint32_t n = u32();
        need(n);
        std::string t(reinterpret_cast<const char *>(data_ + pos_), n);
        pos_ += n;
        if (!isValidUtf8(t))
            throw DecodeError("text is not valid UTF-8");
        return t;
    }
    // The count of a list whose items take at least `itemBytes` bytes each.
    // A count that the remaining bytes cannot hold is refused here, before
    // the caller sizes anything for it (a 4-byte count may claim billions).
    std::uint32_t count(std::size_t itemBytes = 1) {
        const std::uint32_t n = u32();
        if (itemBytes > 0 && remaining() / itemBytes < n)
            throw DecodeError("count " + std::to_string(n) + " exceeds the " + std::to_string(remaining()) +
                              " bytes left in the payload");
        return n;
    }
    bool presence() {
        std::uint8_t p = u8();
        if (p > 1)
            throw DecodeError("presence byte " + std::to_string(p) + " is neither 0 nor 1");
        return p == 1;
    }
    std::uint64_t handleAddress() { return u64(); }

    std::size_t remaining() const { return length_ - pos_; }
    bool atEnd() const { return pos_ == length_; }
    void expectEnd() const {
        if (!atEnd())
            throw DecodeError(std::to_string(remaining()) + " unexpected bytes after the payload");
    }
    const std::uint8_t *rest() const { return data_ + pos_; }

private:
    void need(std::size_t n) const {
        if (length_ - pos_ < n)
            throw DecodeError("payload ends early: " + std::to_string(n) + " bytes needed, " +
                              std::to_string(length_ - pos_) + " left");
    }
    std::uint64_t little(int width) {
        need(static_cast<std::size_t>(width));
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
        pos_ += static_cast<std::size_t>(width);
        return v;
    }

    const std::uint8_t *data_;
    std::size_t length_;
    std::size_t pos_ = 0;
};

// A reply: the outcome byte followed by its payload.
inline Bytes reply(Outcome outcome, const Bytes &payload = {}) {
    Bytes out;
    out.reserve(payload.size() + 1);
    out.push_back(static_cast<std::uint8_t>(outcome));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes textReply(Outcome outcome, std::string_view text) {
    Writer w;
    w.u8(static_cast<std::uint8_t>(outcome));
    w.text(text);
    return w.take();
}

} // namespace nimbrel::wire
