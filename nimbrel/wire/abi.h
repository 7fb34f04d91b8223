#pragma once

// The exported C entry points of libnimbrel.so. The application resolves
// them by these names; the library defines them. Buffers crossing the
// boundary are allocated and freed by the library.
#include <cstddef>
#include <cstdint>

extern "C" {

// Posts one reply or stream message to a port of the application. Called
// from any library thread; gives false when the port is closed.
typedef bool (*NimbrelPostFn)(std::int64_t port, const std::uint8_t *data, std::size_t length);
typedef void (*NimbrelShutdownFn)(void);

typedef std::int32_t (*NimbrelContentHashFn)(void);
typedef void (*NimbrelRuntimeInitFn)(NimbrelPostFn post);
typedef NimbrelShutdownFn (*NimbrelShutdownFunctionFn)(void);
typedef std::uint8_t *(*NimbrelBufferNewFn)(std::size_t length);
typedef void (*NimbrelBufferFreeFn)(std::uint8_t *data, std::size_t length);
// Both dispatchers take ownership of the argument buffer. The synchronous one
// hands back a reply buffer that the caller frees with nimbrel_buffer_free.
typedef void (*NimbrelCallSyncFn)(std::int32_t functionId, std::uint8_t *args, std::size_t length, std::uint8_t **reply,
                                  std::size_t *replyLength);
typedef void (*NimbrelCallAsyncFn)(std::int32_t functionId, std::int64_t port, std::uint8_t *args, std::size_t length);
typedef void (*NimbrelRefCountFn)(const void *object);
}

namespace nimbrel::abi {

inline constexpr const char *kContentHash = "nimbrel_content_hash";
inline constexpr const char *kRuntimeInit = "nimbrel_runtime_init";
inline constexpr const char *kShutdownFunction = "nimbrel_runtime_shutdown_function";
inline constexpr const char *kBufferNew = "nimbrel_buffer_new";
inline constexpr const char *kBufferFree = "nimbrel_buffer_free";
inline constexpr const char *kCallSync = "nimbrel_call_sync";
inline constexpr const char *kCallAsync = "nimbrel_call_async";

// Per handle type: "nimbrel_rc_increment_<Type>" and "nimbrel_rc_decrement_<Type>".
inline constexpr const char *kIncrementPrefix = "nimbrel_rc_increment_";
inline constexpr const char *kDecrementPrefix = "nimbrel_rc_decrement_";

} // namespace nimbrel::abi
