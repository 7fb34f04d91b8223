// The native library's exported entry points. The bridge (function ids, byte
// codec, outcomes) is added with the bridge itself; until then the library
// only reports the version of its binary interface.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint32_t nimbrel_abi_version() { return 0; }
