#pragma once

// The editor's calls: ropes and uploads handed to the application, and the
// dispatch of the editor group's function ids.
#include "nimbrel/api_generated.h"
#include "nimbrel/lib/runtime.h"
#include "nimbrel/rope/rope.h"

#include <mutex>
#include <optional>

namespace nimbrel {

// One rope handle. The text is a persistent value: a call copies it under
// the lock (O(1)) and works on the copy, so asynchronous whole-text work
// runs beside later edits of the same rope.
class RopeObject : public RefCounted {
public:
    explicit RopeObject(rope::RopeText text) : text_(std::move(text)) {}

    rope::RopeText text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    template <typename F> void edit(F &&change) {
        std::lock_guard lock(mutex_);
        change(text_);
    }
    std::int32_t externalSize() const override;

private:
    mutable std::mutex mutex_;
    rope::RopeText text_;
};

// Files and uploads above this size are refused: the editor is meant for
// configuration texts, and a larger file would only exhaust memory.
inline constexpr std::uint64_t kEditorTextLimit = 64ull * 1024 * 1024;

// The answer for an editor call, or none when `id` is not one.
std::optional<wire::Bytes> callEditorSync(api::FunctionId id, wire::Reader &args);
std::optional<wire::Bytes> callEditorAsync(api::FunctionId id, wire::Reader &args);

// Reads a file for the editor; raises EditorOpenFailure.
enum class OpenFailureKind { notFound = 0, notUtf8 = 1, unreadable = 2 };
struct EditorOpenFailure : std::runtime_error {
    EditorOpenFailure(OpenFailureKind k, const std::string &message) : std::runtime_error(message), kind(k) {}
    OpenFailureKind kind;
};
rope::RopeText openEditorFile(const std::string &path, std::uint64_t limit = kEditorTextLimit);
// Builds a rope from bytes that must be valid UTF-8; raises EditorOpenFailure.
rope::RopeText ropeFromUtf8(std::string_view bytes);

} // namespace nimbrel
