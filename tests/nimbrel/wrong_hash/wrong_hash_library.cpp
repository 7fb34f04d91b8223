// A stand-in library generated from a different interface definition: it
// reports its own content hash and nothing else, because the bridge must
// refuse it before it uses any other export.
#include "nimbrel/api_generated.h"

extern "C" __attribute__((visibility("default"))) std::int32_t nimbrel_content_hash(void) {
    return nimbrel::api::kContentHash;
}
